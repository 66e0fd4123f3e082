/*
 * Tests the loading of user-defined field definitions and TUserDefinedFields on the head dataset
 * cds_, which holds the demo company's definitions of program KTRV31. Definitions are selected by
 * program, group and whether they have related fields. Each related reference resolves to a head
 * field only when its table is the head table. Hook makes changes to related fields recompute the
 * definitions that depend on them, until the object is destroyed. ComputeRecord fills every head
 * definition at once. Type mismatches and server failures are reported with message E/000032.
 */
#include "tests/datamodules/RadicalFixture.h"

#include "datamodules/UserDefinedFields.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "runtime/Format.h"
#include "tests/support/QtPrinters.h"

using namespace qrv;
using namespace qrv::test;
using dataset::Field;

namespace {

const QString kProgram = QStringLiteral("KTRV31");
const QString kHeadTable = QStringLiteral("FCSTC");

// The head fields the demo company's definitions of the program name, with the user-defined fields as text, or as
// numbers where a test needs a value of the wrong type.
class UserDefinedFieldsTest : public RadicalTest {
protected:
    // TC003 and TC004 are text fields, and the four user-defined fields are text of size 255 or,
    // when listed, float fields. Each user-defined field is labelled "自定义" followed by its name
    // and records every write in writes_. The closing Append leaves one record being inserted.
    void DeclareHead(const QStringList& numberFields = {})
    {
        Declare<dataset::StringField>(QStringLiteral("TC003"), 6);
        Declare<dataset::StringField>(QStringLiteral("TC004"), 1);
        for (const char* name : {"UDF01", "UDF02", "UDF03", "UDF04"}) {
            const QString fieldName = QString::fromLatin1(name);
            Field* field = numberFields.contains(fieldName)
                               ? static_cast<Field*>(Declare<dataset::FloatField>(fieldName))
                               : Declare<dataset::StringField>(fieldName, 255);
            field->SetDisplayLabel(QStringLiteral("自定义%1").arg(fieldName));
            field->OnChange = [this](Field& sender) { writes_ << sender.FieldName(); };
        }
        Append();
    }

    static QStringList Names(const TUDFFields& fields)
    {
        QStringList names;
        for (const TUDFField& field : fields)
            names << field.FieldName;
        return names;
    }

    QString Value(const char* name) const { return F(name)->AsString(); }

    // The expected message box text: catalogue entry E/000032 with a trailing blank is formatted
    // with the field's label, then trimmed.
    QString UdfError(const QString& label)
    {
        return Format(Catalogue("E", "000032") + QLatin1Char(' '),
                      {QStringLiteral("自定义栏位(%1)赋值错误，可能是类型不匹配！！").arg(label)})
            .trimmed();
    }

    QStringList writes_;
};

TEST_F(UserDefinedFieldsTest, DefinitionsAreSelectedByTheirRelatedFieldsInTheirConfiguredOrder)
{
    DeclareHead();
    // Related picks UDF01, UDF02 and UDF04, the definitions with related fields, and Unrelated
    // picks UDF03. "ALL" picks the same fields as udf::All, and the body group holds only UDF51.
    // An unknown program gets none.
    const struct {
        QString program;
        QString group;
        QString selector;
        QStringList fields;
    } cases[] = {
        {kProgram, udf::HeadGroup, udf::Related, {"UDF01", "UDF02", "UDF04"}},
        {kProgram, udf::HeadGroup, udf::Unrelated, {"UDF03"}},
        {kProgram, udf::HeadGroup, udf::All, {"UDF01", "UDF02", "UDF03", "UDF04"}},
        {kProgram, udf::HeadGroup, QStringLiteral("ALL"), {"UDF01", "UDF02", "UDF03", "UDF04"}},
        {kProgram, udf::BodyGroup, udf::All, {"UDF51"}},
        {QStringLiteral("KTRV32"), udf::HeadGroup, udf::All, {}},
        // The program code is a value, not a part of the statement.
        {QStringLiteral("KTRV31' OR '1'='1"), udf::HeadGroup, udf::All, {}},
        {kProgram, QStringLiteral("Z01' OR TL005 <> '"), udf::All, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(LoadUDFDefinitions(brokers_, c.program, c.group, c.selector, cds_, kHeadTable)), c.fields)
            << (c.program + QLatin1Char(' ') + c.group + QLatin1Char(' ') + c.selector).toStdString();
}

TEST_F(UserDefinedFieldsTest, ReferencesOfTheHeadTableResolveToTheDatasetsFields)
{
    DeclareHead();
    const TUDFFields fields = LoadUDFDefinitions(brokers_, kProgram, udf::HeadGroup, udf::Related, cds_, kHeadTable);
    ASSERT_EQ(Names(fields), QStringList({"UDF01", "UDF02", "UDF04"}));
    // The formula comes back as stored, its table marker and its :1 parameter untouched.
    EXPECT_EQ(fields[0].Formula, QStringLiteral("SELECT TA002 FROM $$FCSTA WHERE TA001 = :1"));
    const TUDFRelatedFields& related = fields[2].RelatedFields;
    ASSERT_EQ(related.size(), 2u);
    // References read "TABLE.FIELD#". FCSTC.TC004# is on the head table, so it resolves to the
    // dataset's TC004 field.
    EXPECT_EQ(related[0].Reference, QStringLiteral("FCSTC.TC004#"));
    EXPECT_EQ(related[0].Field.data(), F("TC004"));
    // Another table's field is no field of this dataset.
    EXPECT_EQ(related[1].Reference, QStringLiteral("FCSTA.TA001#"));
    EXPECT_EQ(related[1].Field.data(), nullptr);
    // Under another table name nothing resolves.
    for (const TUDFField& field :
         LoadUDFDefinitions(brokers_, kProgram, udf::HeadGroup, udf::Related, cds_, QStringLiteral("FCSTD")))
        for (const TUDFRelatedField& reference : field.RelatedFields)
            EXPECT_EQ(reference.Field.data(), nullptr) << reference.Reference.toStdString();
}

TEST_F(UserDefinedFieldsTest, AServerThatCannotAnswerLeavesNoDefinitions)
{
    DeclareHead();
    // An unknown database makes the server fail. Loading returns nothing, Hook hooks nothing, and
    // no dialog is shown.
    brokers_.Database = QStringLiteral("NOSUCH");
    EXPECT_TRUE(LoadUDFDefinitions(brokers_, kProgram, udf::HeadGroup, udf::All, cds_, kHeadTable).empty());
    TUserDefinedFields udfs(brokers_, *cds_, kHeadTable);
    udfs.Hook(kProgram, udf::HeadGroup);
    EXPECT_FALSE(udfs.HasRelatedFields());
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
}

TEST_F(UserDefinedFieldsTest, ChangingARelatedFieldRecomputesEveryDefinitionOnItInOrder)
{
    DeclareHead();
    QStringList own;
    F("TC003")->OnChange = [&](Field& sender) { own << sender.AsString(); };
    F("UDF01")->SetReadOnly(true);
    F("UDF03")->SetAsString(QStringLiteral("保留"));
    // Built without a table name, with M11_TABLE naming FCSTC in the server data. The writes below
    // show that the references still resolve.
    brokers_.ServerData = QStringList({QStringLiteral("M11_TABLE=FCSTC")});
    {
        TUserDefinedFields udfs(brokers_, *cds_);
        udfs.Hook(kProgram, udf::HeadGroup);
        // Opening the data again hooks again: the fields are recomputed once all the same.
        udfs.Hook(kProgram, udf::HeadGroup);
        ASSERT_TRUE(udfs.HasRelatedFields());
        writes_.clear();

        // The field's own handler runs first. Then UDF01 and UDF02, in their configured order, are
        // recomputed once each despite the double Hook. UDF01 is written although read-only and
        // stays read-only afterwards.
        F("TC003")->SetAsString(QStringLiteral("02"));
        EXPECT_EQ(own, QStringList({"02"}));
        EXPECT_EQ(writes_, QStringList({"UDF01", "UDF02"}));
        EXPECT_EQ(Value("UDF01"), QStringLiteral("合并损益表"));
        EXPECT_EQ(Value("UDF02"), QStringLiteral("利润表（损益表），按企业会计准则合并报表格式"));
        EXPECT_TRUE(F("UDF01")->ReadOnly());
        // A field without related fields is never computed on a change.
        EXPECT_EQ(Value("UDF03"), QStringLiteral("保留"));
        EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());

        // The other document's report number is not known here: its value is empty, so is the answer.
        F("UDF04")->SetAsString(QStringLiteral("旧值"));
        writes_.clear();
        F("TC004")->SetAsString(QStringLiteral("1"));
        EXPECT_EQ(writes_, QStringList({"UDF04"}));
        EXPECT_EQ(Value("UDF04"), QString());
    }
    // Released, the fields keep only their own handlers.
    writes_.clear();
    F("TC003")->SetAsString(QStringLiteral("03"));
    EXPECT_EQ(own, QStringList({"02", "03"}));
    EXPECT_TRUE(writes_.isEmpty());
    EXPECT_EQ(Value("UDF01"), QStringLiteral("合并损益表"));
}

TEST_F(UserDefinedFieldsTest, AWholeRecordIsComputedFromTheOtherDocumentsValues)
{
    DeclareHead();
    F("TC003")->SetAsString(QStringLiteral("01"));
    TUserDefinedFields udfs(brokers_, *cds_, kHeadTable);
    // The unresolved FCSTA reference takes its value from the given "REFERENCE=value" list, here
    // 03.
    udfs.ComputeRecord(kProgram, udf::HeadGroup, {QStringLiteral("FCSTA.TA001#=03")});
    EXPECT_EQ(Value("UDF01"), QStringLiteral("合并资产负债表"));
    EXPECT_EQ(Value("UDF03"), QStringLiteral("手工录入"));
    EXPECT_EQ(Value("UDF04"), QStringLiteral("合并所有者权益变动表"));
    // Only the dataset's own fields are computed: the body's UDF51 is not among them.
    EXPECT_EQ(writes_, QStringList({"UDF01", "UDF02", "UDF03", "UDF04"}));
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
}

TEST_F(UserDefinedFieldsTest, AValueOfTheWrongTypeIsReportedOncePerChangeAndTheOthersAreStillWritten)
{
    // UDF01 and UDF02 are numbers while the server answers text. The one dialog for the change
    // names the first failing field, and both fields stay null.
    DeclareHead({QStringLiteral("UDF01"), QStringLiteral("UDF02")});
    F("UDF04")->SetAsString(QStringLiteral("旧值"));
    TUserDefinedFields udfs(brokers_, *cds_, kHeadTable);
    udfs.Hook(kProgram, udf::HeadGroup);
    harness_.Dialogs().Answer(dialogs::mrOk);
    F("TC003")->SetAsString(QStringLiteral("02"));
    ASSERT_EQ(harness_.Dialogs().Requests().size(), 1);
    EXPECT_EQ(LastMessage(), UdfError(QStringLiteral("自定义UDF01")));
    EXPECT_TRUE(F("UDF01")->IsNull());
    EXPECT_TRUE(F("UDF02")->IsNull());

    // The whole record: the number fields fail once, the text fields are written.
    harness_.Dialogs().Answer(dialogs::mrOk);
    // With an empty value list, UDF04's FCSTA reference has nothing to send, and its old text is
    // replaced by an empty value.
    udfs.ComputeRecord(kProgram, udf::HeadGroup, {});
    ASSERT_EQ(harness_.Dialogs().Requests().size(), 2);
    EXPECT_EQ(LastMessage(), UdfError(QStringLiteral("自定义UDF01")));
    EXPECT_EQ(Value("UDF03"), QStringLiteral("手工录入"));
    EXPECT_EQ(Value("UDF04"), QString());
}

TEST_F(UserDefinedFieldsTest, AServerErrorWhileComputingIsReportedAndLeavesTheFieldsAsTheyWere)
{
    DeclareHead();
    TUserDefinedFields udfs(brokers_, *cds_, kHeadTable);
    udfs.Hook(kProgram, udf::HeadGroup);
    F("UDF01")->SetAsString(QStringLiteral("旧值"));
    // The database is switched only after Hook, so only the recomputation on the change fails.
    brokers_.Database = QStringLiteral("NOSUCH");
    harness_.Dialogs().Answer(dialogs::mrOk);
    // The first failing definition raises the single message. UDF01 keeps its old text, and UDF02
    // stays null.
    F("TC003")->SetAsString(QStringLiteral("02"));
    ASSERT_EQ(harness_.Dialogs().Requests().size(), 1);
    EXPECT_EQ(LastMessage(), UdfError(QStringLiteral("自定义UDF01")));
    EXPECT_EQ(Value("UDF01"), QStringLiteral("旧值"));
    EXPECT_TRUE(F("UDF02")->IsNull());
}

} // namespace
