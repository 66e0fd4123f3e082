/*
 * Tests how a dataset's typed fields store, convert, measure, format and validate values. The
 * Record fixture declares one field of each kind on a local dataset and leaves it appending a
 * record, so every field is writable. Table-driven cases check that each conversion either reads
 * back as the expected text or is refused with a message that leaves the field Null. The remaining
 * tests cover text sizes in bytes, formats, text handlers, validation and abort, read-only and
 * required rules, forced assignment, Qt property access, calculated and lookup fields, and lookup
 * by name.
 */
#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/BooleanField.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/CurrencyField.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/DateField.h"
#include "platform/dataset/DateTimeField.h"
#include "platform/dataset/FixedCharField.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/ForcedAssignment.h"
#include "platform/dataset/IntegerField.h"
#include "platform/dataset/LargeIntField.h"
#include "platform/dataset/MemoField.h"
#include "platform/dataset/SmallIntField.h"
#include "platform/dataset/StringField.h"
#include "platform/dataset/TimeField.h"
#include "platform/dataset/WideStringField.h"
#include "platform/dataset/WordField.h"
#include "tests/platform/dataset/LocalDataSet.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

#include <functional>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

// One field of each type on a local dataset, with a record being appended.
struct Record {
    // Named so that dataset errors carry the prefix cdsTest:, as the read-only test expects.
    ClientDataSet ds;
    Record()
    {
        ds.setObjectName(QStringLiteral("cdsTest"));
        // Error messages quote the display label rather than the field name, so these labels
        // appear in expected texts below; CODE holds 4 bytes and REMARK 10.
        Declare<StringField>(ds, QStringLiteral("CODE"), 4)->SetDisplayLabel(QStringLiteral("代码"));
        Declare<StringField>(ds, QStringLiteral("REMARK"), 10)->SetDisplayLabel(QStringLiteral("备注"));
        // The fixed field has size 6 and the wide string 2 characters; the memo gets no size.
        Declare<FixedCharField>(ds, QStringLiteral("FIXED"), 6);
        Declare<WideStringField>(ds, QStringLiteral("WIDE"), 2);
        Declare<MemoField>(ds, QStringLiteral("MEMO"));
        Declare<SmallIntField>(ds, QStringLiteral("SMALL"));
        Declare<IntegerField>(ds, QStringLiteral("INT"));
        Declare<WordField>(ds, QStringLiteral("WORD"));
        Declare<LargeIntField>(ds, QStringLiteral("LARGE"));
        Declare<FloatField>(ds, QStringLiteral("AMOUNT"));
        Declare<CurrencyField>(ds, QStringLiteral("MONEY"));
        Declare<BooleanField>(ds, QStringLiteral("FLAGB"));
        Declare<DateField>(ds, QStringLiteral("DAY"));
        Declare<TimeField>(ds, QStringLiteral("AT"));
        Declare<DateTimeField>(ds, QStringLiteral("STAMP"));
        // Builds the empty table from the fields declared above; Append then leaves the dataset in
        // Insert, the state every test starts from.
        ds.CreateDataSet();
        ds.Append();
    }
    // FieldByName throws DatabaseError for an unknown name, so a misspelt name fails the test
    // loudly.
    Field* f(const char* name) { return ds.FieldByName(QString::fromLatin1(name)); }
};

// Runs the action and returns the message of the Exception it throws, or (no error); exceptions of
// other types pass through.
std::string errorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message().toStdString();
    }
    return "(no error)";
}

} // namespace

TEST(Field, NeverSetIsNullAnEmptyTextIsNotAndClearMakesNullAgain)
{
    Record r;
    Field* code = r.f("CODE");
    EXPECT_TRUE(code->IsNull());
    EXPECT_TRUE(VarIsNull(code->AsVariant()));
    // An empty text is a stored value, distinct from Null.
    code->SetAsString(QString());
    EXPECT_FALSE(code->IsNull());
    EXPECT_EQ(code->AsString(), QString());
    code->Clear();
    EXPECT_TRUE(code->IsNull());
    // A number field typed blank holds Null, not zero.
    r.f("INT")->SetText(QStringLiteral("  "));
    EXPECT_TRUE(r.f("INT")->IsNull());
    // Reading Null as an integer gives 0 without an error.
    EXPECT_EQ(r.f("INT")->AsInteger(), 0);
}

struct ConversionCase {
    const char* field;
    // Passed through SetAsVariant, so strings, integers and doubles each take the field's own
    // conversion path.
    QVariant input;
    const char* asString; // expected text, or nullptr when the assignment is refused
    const char* error;    // part of the refusal's message
};

class FieldConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FieldConversion, AssignsOrRefusesWithAClearMessage)
{
    const ConversionCase& c = GetParam();
    Record r;
    Field* f = r.f(c.field);
    // A case with expected text must assign; one without must throw an Exception whose message
    // contains error.
    if (c.asString) {
        f->SetAsVariant(c.input);
        EXPECT_EQ(f->AsString().toStdString(), c.asString);
    } else {
        const std::string message = errorOf([&] { f->SetAsVariant(c.input); });
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
        // Record is rebuilt for each case, so Null here proves the refused value never reached the
        // field.
        EXPECT_TRUE(f->IsNull()) << "a refused value must not be stored";
    }
}

// The doubles 2.5 and 3.5 round half to even, giving 2 and 4. 9007199254740993 is one past 2^53
// and would read back as 9007199254740992 through a double, so the LARGE case shows integer text
// keeps every digit. Very large and very small floats read back in exponent form, and a grouping
// comma is refused. Dates accept 2026-12-08 and 20261208 but refuse a day the month lacks. A time
// without seconds gains :00, and the fixed field pads AB with four spaces to 6.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldConversion,
    ::testing::Values(ConversionCase{"INT", QStringLiteral("42"), "42", nullptr},
                      ConversionCase{"INT", QStringLiteral(" -7 "), "-7", nullptr},
                      ConversionCase{"INT", 2.5, "2", nullptr}, // halves round to even
                      ConversionCase{"INT", 3.5, "4", nullptr},
                      ConversionCase{"INT", QStringLiteral("abc"), nullptr,
                                     "'abc' is not a valid integer value for field 'INT'"},
                      ConversionCase{"SMALL", 40000, nullptr, "The allowed range is -32768 to 32767"},
                      ConversionCase{"WORD", -1, nullptr, "The allowed range is 0 to 65535"},
                      ConversionCase{"LARGE", QStringLiteral("9007199254740993"), "9007199254740993", nullptr},
                      ConversionCase{"AMOUNT", QStringLiteral("12.5"), "12.5", nullptr},
                      ConversionCase{"AMOUNT", 1e20, "1E20", nullptr},
                      ConversionCase{"AMOUNT", 0.00001, "1E-5", nullptr},
                      ConversionCase{"AMOUNT", QStringLiteral("1,234"), nullptr, "is not a valid floating point value"},
                      ConversionCase{"FLAGB", QStringLiteral("true"), "True", nullptr},
                      ConversionCase{"FLAGB", QStringLiteral("maybe"), nullptr, "is not a valid boolean value"},
                      ConversionCase{"DAY", QStringLiteral("2026-12-08"), "2026-12-08", nullptr},
                      ConversionCase{"DAY", QStringLiteral("20261208"), "2026-12-08", nullptr},
                      ConversionCase{"DAY", QStringLiteral("2026-02-30"), nullptr, "is not a valid date value"},
                      ConversionCase{"AT", QStringLiteral("08:05"), "08:05:00", nullptr},
                      ConversionCase{"STAMP", QStringLiteral("2026-12-08 10:20:30"), "2026-12-08 10:20:30", nullptr},
                      ConversionCase{"CODE", 42, "42", nullptr}, ConversionCase{"CODE", 1.5, "1.5", nullptr},
                      ConversionCase{"FIXED", QStringLiteral("AB"), "AB    ", nullptr}));

TEST(Field, NumberConversionsReadBack)
{
    Record r;
    // AMOUNT keeps 12.5 exactly; only its integer view rounds.
    r.f("AMOUNT")->SetAsFloat(12.5);
    EXPECT_EQ(r.f("AMOUNT")->AsInteger(), 12); // half to even
    EXPECT_DOUBLE_EQ(r.f("AMOUNT")->AsFloat(), 12.5);
    r.f("CODE")->SetAsString(QStringLiteral("17"));
    EXPECT_EQ(r.f("CODE")->AsInteger(), 17);
    // A string field takes any text; the integer conversion fails only when read, quoting the text
    // in the message.
    r.f("CODE")->SetAsString(QStringLiteral("x1"));
    const std::string message = errorOf([&] { r.f("CODE")->AsInteger(); });
    EXPECT_NE(message.find("'x1' is not a valid integer value"), std::string::npos) << message;
    r.f("FLAGB")->SetAsBoolean(false);
    EXPECT_EQ(r.f("FLAGB")->AsString(), QStringLiteral("False"));
    r.f("DAY")->SetAsDateTime(QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
    EXPECT_EQ(r.f("DAY")->AsVariant().toDate(), QDate(2026, 1, 2));
}

TEST(Field, TextSizesCountBytesOfCodePage936)
{
    Record r;
    Field* code = r.f("CODE"); // 4 bytes
    code->SetAsString(QStringLiteral("2026"));
    // 合并 is two characters of two bytes each, exactly the 4-byte limit.
    code->SetAsString(QStringLiteral("合并"));
    EXPECT_EQ(code->AsString(), QStringLiteral("合并"));
    // Three such characters take 6 bytes; the message names the label, the limit and the length.
    const std::string tooLong = errorOf([&] { code->SetAsString(QStringLiteral("合并报")); });
    EXPECT_EQ(tooLong, "Field '代码' holds at most 4 bytes; the text given takes 6");
    EXPECT_EQ(code->AsString(), QStringLiteral("合并")) << "the previous value stays";
    // ASCII counts one byte each and 中 two: 3 + 2 = 5.
    EXPECT_NE(errorOf([&] { code->SetAsString(QStringLiteral("abc中")); }).find("takes 5"), std::string::npos);
    // A wide string counts characters, a memo has no limit.
    r.f("WIDE")->SetAsString(QStringLiteral("合并"));
    // abc is only 3 bytes but 3 characters, one over the wide field's limit of 2.
    EXPECT_NE(errorOf([&] { r.f("WIDE")->SetAsString(QStringLiteral("abc")); }).find("at most 2 characters"),
              std::string::npos);
    // 5000 two-byte characters, far past any sized field, are stored whole.
    r.f("MEMO")->SetAsString(QString(5000, u'字'));
    EXPECT_EQ(r.f("MEMO")->AsString().size(), 5000);
}

TEST(Field, FixedCharacterTextIsPaddedToItsSize)
{
    Record r;
    // 中A takes 3 bytes, so padding adds 3 spaces to reach 6 bytes, not 4 to reach 6 characters.
    r.f("FIXED")->SetAsString(QStringLiteral("中A"));
    EXPECT_EQ(r.f("FIXED")->AsString(), QStringLiteral("中A   "));
}

TEST(Field, DisplayAndEditFormats)
{
    Record r;
    Field* amount = r.f("AMOUNT");
    // DisplayText uses the display format and Text the edit format, so one value gives two texts.
    amount->SetDisplayFormat(QStringLiteral("#,##0.00"));
    amount->SetEditFormat(QStringLiteral("##0.#######"));
    EXPECT_EQ(amount->DisplayText(), QString()) << "Null shows nothing";
    amount->SetAsFloat(1234.567);
    EXPECT_EQ(amount->DisplayText(), QStringLiteral("1,234.57"));
    // The edit format has no grouping and up to seven decimals, so all of 1234.567 shows.
    EXPECT_EQ(amount->Text(), QStringLiteral("1234.567"));
    // MONEY has no format set, yet displays grouping and two decimals.
    r.f("MONEY")->SetAsFloat(-1234.5);
    EXPECT_EQ(r.f("MONEY")->DisplayText(), QStringLiteral("-1,234.50"));
    // With no hour before it, mm here is the month.
    r.f("DAY")->SetDisplayFormat(QStringLiteral("yyyy/mm/dd"));
    r.f("DAY")->SetAsString(QStringLiteral("2026-12-08"));
    EXPECT_EQ(r.f("DAY")->DisplayText(), QStringLiteral("2026/12/08"));
    // Text ignores the display format and gives 2026-12-08.
    EXPECT_EQ(r.f("DAY")->Text(), QStringLiteral("2026-12-08"));
    // Y;N sets the texts for true and false; SetText matches them regardless of case, so n gives
    // false.
    static_cast<BooleanField*>(r.f("FLAGB"))->SetDisplayValues(QStringLiteral("Y;N"));
    r.f("FLAGB")->SetText(QStringLiteral("n"));
    EXPECT_FALSE(r.f("FLAGB")->AsBoolean());
    EXPECT_EQ(r.f("FLAGB")->DisplayText(), QStringLiteral("N"));
}

TEST(Field, GetTextAndSetTextHandlersReplaceTheConversions)
{
    Record r;
    Field* year = r.f("CODE");
    QStringList calls;
    // A year shown counted from 1911, as one of the suite's date kinds does.
    year->OnGetText = [&](Field& f, QString& text, bool display) {
        calls << (display ? QStringLiteral("display") : QStringLiteral("edit"));
        // Null gives empty text; otherwise the stored 2026 becomes 115.
        text = f.IsNull() ? QString() : QString::number(f.AsInteger() - 1911);
    };
    // SetText goes through this handler instead of the field's own parsing: 115 + 1911 = 2026 is
    // stored.
    year->OnSetText = [&](Field& f, const QString& text) { f.SetAsInteger(text.toInt() + 1911); };
    year->SetText(QStringLiteral("115"));
    // AsString does not pass through OnGetText and shows the stored 2026.
    EXPECT_EQ(year->AsString(), QStringLiteral("2026"));
    EXPECT_EQ(year->DisplayText(), QStringLiteral("115"));
    EXPECT_EQ(year->Text(), QStringLiteral("115"));
    // One handler call per read, in the order the reads were made.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("display"), QStringLiteral("edit")}));
}

TEST(Field, ValidateSeesTheNewValueAndAnAbortRefusesIt)
{
    Record r;
    Field* code = r.f("CODE");
    code->SetAsString(QStringLiteral("OK"));
    QStringList log;
    // OnValidate sees the new value already through AsString; calling Abort throws SilentAbort out
    // of the setter.
    code->OnValidate = [&](Field& f) {
        log << QStringLiteral("validate ") + f.AsString();
        if (f.AsString() == QLatin1String("BAD"))
            Abort();
    };
    code->OnChange = [&](Field& f) { log << QStringLiteral("change ") + f.AsString(); };
    // The refused value is rolled back, the dataset stays in Insert and OnChange is skipped.
    EXPECT_THROW(code->SetAsString(QStringLiteral("BAD")), SilentAbort);
    EXPECT_EQ(code->AsString(), QStringLiteral("OK"));
    EXPECT_EQ(r.ds.State(), DataSetState::Insert);
    code->SetAsString(QStringLiteral("GOOD"));
    // OnChange runs only after a validate that did not abort.
    EXPECT_EQ(log, (QStringList{QStringLiteral("validate BAD"), QStringLiteral("validate GOOD"),
                                QStringLiteral("change GOOD")}));
}

TEST(Field, WritingAReadOnlyFieldOrABrowsingRecordTellsTheUserWhy)
{
    Record r;
    Field* remark = r.f("REMARK");
    remark->SetReadOnly(true);
    // The message quotes the label 备注, not REMARK.
    EXPECT_EQ(errorOf([&] { remark->SetAsString(QStringLiteral("x")); }), "Field '备注' cannot be modified");
    remark->SetReadOnly(false);
    remark->SetAsString(QStringLiteral("x"));
    r.f("CODE")->SetAsString(QStringLiteral("A"));
    // Post moves the dataset from Insert to Browse, where field writes are refused until Edit or
    // Insert.
    r.ds.Post();
    // The message is prefixed with the dataset's object name, and the value stays x.
    EXPECT_EQ(errorOf([&] { remark->SetAsString(QStringLiteral("y")); }),
              "cdsTest: Dataset not in edit or insert mode");
    EXPECT_EQ(remark->AsString(), QStringLiteral("x"));
}

TEST(Field, ForcedAssignmentWritesReadOnlyFieldsAndCutsTextOnlyThere)
{
    Record r;
    Field* remark = r.f("REMARK"); // 10 bytes
    remark->SetReadOnly(true);
    // Assign writes past ReadOnly and cuts text beyond the size; the result, abc合并报, takes 9 of
    // the 10 bytes.
    EXPECT_TRUE(ForcedAssignment::Assign(remark, QStringLiteral("abc合并报表"), false));
    // "abc合并报表" takes 11 bytes: the cut would split 表, so it goes whole.
    EXPECT_EQ(remark->AsString(), QStringLiteral("abc合并报"));
    EXPECT_TRUE(remark->ReadOnly()) << "the flag is restored";
    r.f("AMOUNT")->SetReadOnly(true);
    r.f("AMOUNT")->OnSetText = [](Field& f, const QString& text) { f.SetAsFloat(text.toDouble() * 2); };
    // The field's OnSetText handler runs during the assignment, doubling 2.5 into 5.0.
    EXPECT_TRUE(ForcedAssignment::Assign(r.f("AMOUNT"), QStringLiteral("2.5"), true));
    EXPECT_DOUBLE_EQ(r.f("AMOUNT")->AsFloat(), 5.0) << "numbers go through their edit text";
    // A null field is reported by returning false, not by throwing.
    EXPECT_FALSE(ForcedAssignment::Assign(nullptr, QStringLiteral("x"), false));
    // A failing write still restores the flag.
    r.f("INT")->SetReadOnly(true);
    // x cannot become an integer, so the conversion's DatabaseError escapes Assign.
    EXPECT_THROW(ForcedAssignment::Assign(r.f("INT"), QStringLiteral("x"), true), DatabaseError);
    EXPECT_TRUE(r.f("INT")->ReadOnly());
}

TEST(Field, RequiredFieldsMustHaveAValueToPost)
{
    Record r;
    r.f("CODE")->SetRequired(true);
    // Post checks Required fields and refuses with the label in the message, leaving the record in
    // Insert.
    EXPECT_EQ(errorOf([&] { r.ds.Post(); }), "Field '代码' must have a value");
    EXPECT_EQ(r.ds.State(), DataSetState::Insert);
    r.f("CODE")->SetAsString(QString());
    r.ds.Post(); // an empty text is a value
    // The post went through: the appended record is now stored.
    EXPECT_EQ(r.ds.RecordCount(), 1);
}

TEST(Field, PropertiesAreReachableByName)
{
    Record r;
    Field* remark = r.f("REMARK");
    EXPECT_EQ(remark->objectName(), QStringLiteral("REMARK"));
    // Fields are child objects of the dataset named by their field names, so QObject lookup finds
    // them.
    EXPECT_EQ(r.ds.findChild<Field*>(QStringLiteral("REMARK")), remark);
    // setProperty returns true only for properties the meta-object declares, so each true shows
    // the property exists.
    EXPECT_TRUE(remark->setProperty("DisplayLabel", QStringLiteral("说明")));
    EXPECT_TRUE(remark->setProperty("DisplayWidth", 30));
    EXPECT_TRUE(remark->setProperty("Visible", false));
    EXPECT_TRUE(remark->setProperty("ReadOnly", true));
    // Setting Index to 0 moves the field to the front of Fields().
    EXPECT_TRUE(remark->setProperty("Index", 0));
    EXPECT_EQ(remark->DisplayLabel(), QStringLiteral("说明"));
    EXPECT_EQ(remark->DisplayWidth(), 30);
    EXPECT_FALSE(remark->Visible());
    EXPECT_TRUE(remark->ReadOnly());
    EXPECT_EQ(r.ds.Fields().first(), remark);
    // Size and FieldName read back as properties; REMARK was declared with size 10.
    EXPECT_EQ(remark->property("Size").toInt(), 10);
    EXPECT_EQ(remark->property("FieldName").toString(), QStringLiteral("REMARK"));
    for (const char* name : {"Required", "EditMask", "DisplayFormat", "EditFormat", "FieldKind", "Text"})
        EXPECT_GE(remark->metaObject()->indexOfProperty(name), 0) << name;
    // FieldKind is registered as an enumeration, so valueToKey maps its values to their names.
    const QMetaProperty kind = remark->metaObject()->property(remark->metaObject()->indexOfProperty("FieldKind"));
    EXPECT_TRUE(kind.isEnumType()) << "enumerations are readable by name";
    EXPECT_STREQ(kind.enumerator().valueToKey(int(FieldKind::Calculated)), "Calculated");
}

TEST(Field, CalculatedFieldsAreComputedPerRecordAndLookupFieldsFollowTheirKey)
{
    // The dataset the lookup field reads names from, keyed by ID.
    ClientDataSet names;
    Declare<StringField>(names, QStringLiteral("ID"), 4);
    Declare<StringField>(names, QStringLiteral("NAME"), 20);
    names.CreateDataSet();
    names.AppendRecord({QStringLiteral("A"), QStringLiteral("甲")});
    names.AppendRecord({QStringLiteral("B"), QStringLiteral("乙")});

    ClientDataSet ds;
    Declare<StringField>(ds, QStringLiteral("ID"), 4);
    Declare<FloatField>(ds, QStringLiteral("QTY"));
    auto* twice = Declare<FloatField>(ds, QStringLiteral("TWICE"));
    // TWICE holds no stored value; OnCalcFields fills it for each record.
    twice->SetFieldKind(FieldKind::Calculated);
    auto* name = Declare<StringField>(ds, QStringLiteral("NAME"), 20);
    // NAME finds the row of names whose ID matches this record's ID and shows that row's NAME.
    name->SetFieldKind(FieldKind::Lookup);
    name->SetLookupDataSet(&names);
    name->SetLookupKeyFields(QStringLiteral("ID"));
    name->SetLookupResultField(QStringLiteral("NAME"));
    name->SetKeyFields(QStringLiteral("ID"));
    int calculations = 0;
    // Counts calls to prove the handler ran, and writes TWICE as QTY × 2.
    ds.OnCalcFields = [&](ClientDataSet& d) {
        ++calculations;
        d.FieldByName(QStringLiteral("TWICE"))->SetAsFloat(d.FieldByName(QStringLiteral("QTY"))->AsFloat() * 2);
    };
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("A"), 1.5});
    ds.AppendRecord({QStringLiteral("B"), 4.0});
    // Moving to a record recalculates: 1.5 gives 3.0 and ID A looks up 甲; the next record gives
    // 8.0 and 乙.
    ds.First();
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 3.0);
    EXPECT_EQ(name->AsString(), QStringLiteral("甲"));
    ds.Next();
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 8.0);
    EXPECT_EQ(name->AsString(), QStringLiteral("乙"));
    EXPECT_THROW(twice->SetAsFloat(1), DatabaseError) << "only OnCalcFields writes a calculated field";
    // Assigning a lookup field sets its key.
    ds.Edit();
    // Looking 甲 up in names finds ID A, which is written into this record's key field.
    name->SetAsString(QStringLiteral("甲"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID"))->AsString(), QStringLiteral("A"));
    // AutoCalcFields is on unless turned off, so changing QTY during the edit recalculates at
    // once: 10 × 2 = 20.
    ds.FieldByName(QStringLiteral("QTY"))->SetAsFloat(10);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 20.0) << "recalculated while editing";
    ds.Post();
    // Off from here on, so only the post below refreshes TWICE.
    ds.SetAutoCalcFields(false);
    ds.Edit();
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 20.0);
    ds.FieldByName(QStringLiteral("QTY"))->SetAsFloat(1);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 20.0) << "without AutoCalcFields the value waits for the post";
    ds.Post();
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 2.0);
    EXPECT_GT(calculations, 0);
}

TEST(FieldLookup, FindsByNameWhateverTheCaseAndFollowsRenamesAndRemovals)
{
    ClientDataSet ds;
    auto* code = Declare<StringField>(ds, QStringLiteral("TD001"), 4);
    // Differs from TD001 only in case and is declared second.
    auto* twin = Declare<StringField>(ds, QStringLiteral("td001"), 4);
    auto* greek = Declare<StringField>(ds, QStringLiteral("ΣΥΝΟΛΟ"), 4);
    auto* amount = Declare<FloatField>(ds, QStringLiteral("AMOUNT"));
    // Lookup ignores case, and of two matches the one earlier in field order wins.
    EXPECT_EQ(ds.FindField(QStringLiteral("Td001")), code) << "the first of two names that differ only in case";
    EXPECT_EQ(ds.FindField(QStringLiteral("σύνολο")), nullptr) << "an accent is not a case";
    // Greek capitals fold to lower case just as Latin ones do.
    EXPECT_EQ(ds.FindField(QStringLiteral("συνολο")), greek);
    EXPECT_EQ(ds.FindField(QStringLiteral("amount")), amount);
    // A prefix of a name does not match, and an empty name matches nothing.
    EXPECT_EQ(ds.FindField(QStringLiteral("AMOUN")), nullptr);
    EXPECT_EQ(ds.FindField(QString()), nullptr);

    // Lookups see renames made after earlier lookups, so TD001 now finds only the twin.
    code->SetFieldName(QStringLiteral("TD002"));
    EXPECT_EQ(ds.FindField(QStringLiteral("TD001")), twin) << "renamed after a lookup";
    EXPECT_EQ(ds.FindField(QStringLiteral("td002")), code);
    // setObjectName renames the field just as SetFieldName does.
    amount->setObjectName(QStringLiteral("TD003"));
    EXPECT_EQ(ds.FindField(QStringLiteral("AMOUNT")), nullptr);
    EXPECT_EQ(ds.FindField(QStringLiteral("TD003")), amount);
    // Moving the twin first, before the rename, makes it the earlier of the two fields named
    // TD001.
    twin->SetIndex(0);
    code->SetFieldName(QStringLiteral("TD001"));
    EXPECT_EQ(ds.FindField(QStringLiteral("TD001")), twin) << "moved to the front";
    // Deleting a field drops it from lookup at once.
    delete twin;
    EXPECT_EQ(ds.FindField(QStringLiteral("TD001")), code) << "removed";
    // FieldByName throws where FindField returns null.
    EXPECT_THROW(ds.FieldByName(QStringLiteral("TD009")), DatabaseError);
}
