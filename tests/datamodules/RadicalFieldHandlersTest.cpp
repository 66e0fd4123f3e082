/*
 * Tests the data module's field handlers, which turn stored text, dates, fractions and second
 * counts into display text by the date kind and separator. They also turn typed text back into
 * stored values, check entries, and set edit masks and number formats. The fixture attaches each
 * handler to a field of its kind on an appended record and fixes today's date. A refused entry
 * throws SilentAbort after a coded message and leaves the field's value and the insert state as
 * they were.
 */
#include "tests/datamodules/RadicalFixture.h"

#include "language/CodeConverter.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/DateField.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/LargeIntField.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QDate>

#include <optional>

using namespace qrv;
using namespace qrv::test;
using dataset::Field;

namespace {

// Stored returns this empty optional for a null field, so cases can tell null apart from an empty
// string.
const std::optional<QString> kNull;

std::optional<QString> Stored(const Field* field)
{
    return field->IsNull() ? kNull : std::optional<QString>(field->AsString());
}

// Renders a stored value for failure messages, quoting text so that an empty string reads
// differently from null.
std::string Str(const std::optional<QString>& value)
{
    return value ? '"' + value->toStdString() + '"' : std::string("null");
}

// Every published handler attached to a field of its kind, on a record being appended.
class FieldHandlersTest : public RadicalTest {
protected:
    FieldHandlersTest()
    {
        TdmRadical* dm = dm_.get();
        // Declares a text field and attaches each handler it is given. A null member pointer skips
        // that event, so one helper covers fields without a getter, setter or validator.
        auto text = [this, dm](const char* name, int size, auto getText, auto setText, auto validate) {
            Field* field = Declare<dataset::StringField>(QString::fromLatin1(name), size);
            if (getText)
                field->OnGetText = TdmRadical::Handler(dm, getText);
            if (setText)
                field->OnSetText = TdmRadical::Handler(dm, setText);
            if (validate)
                field->OnValidate = TdmRadical::Handler(dm, validate);
        };
        using G = void (TdmRadical::*)(Field&, QString&, bool);
        using S = void (TdmRadical::*)(Field&, const QString&);
        using V = void (TdmRadical::*)(Field&);
        // Casting to G, S and V fixes the signature each handler is taken with, and gives the null
        // entries a type the helper can test.
        text("TXTDATE", 8, G(&TdmRadical::DateFieldGetText), S(&TdmRadical::DateFieldSetText),
             V(&TdmRadical::DateFieldValidate));
        text("TM", 4, G(&TdmRadical::TimeFieldGetText), S(&TdmRadical::TimeFieldSetText),
             V(&TdmRadical::TimeFieldValidate));
        text("DD", 2, G(nullptr), S(&TdmRadical::DayFieldSetText), V(&TdmRadical::DayFieldValidate));
        text("MM", 2, G(nullptr), S(&TdmRadical::MonthFieldSetText), V(&TdmRadical::MonthFieldValidate));
        text("MD", 4, G(&TdmRadical::MDFieldGetText), S(&TdmRadical::MDFieldSetText), V(&TdmRadical::MDFieldValidate));
        text("YM", 6, G(&TdmRadical::YMFieldGetText), S(&TdmRadical::YMFieldSetText), V(&TdmRadical::YMFieldValidate));
        text("YR", 4, G(&TdmRadical::YearFieldGetText), S(&TdmRadical::YearFieldSetText), V(nullptr));
        text("DT", 17, G(&TdmRadical::DateTimeFieldGetText), S(nullptr), V(nullptr));
        text("NAME", 40, G(&TdmRadical::DOGetText), S(&TdmRadical::DOSetText), V(nullptr));
        // The same date handlers go on a real date field, so both storage forms can be checked
        // against one set of cases.
        Field* date = Declare<dataset::DateField>(QStringLiteral("DDATE"));
        date->OnGetText = TdmRadical::Handler(dm, &TdmRadical::DateFieldGetText);
        date->OnSetText = TdmRadical::Handler(dm, &TdmRadical::DateFieldSetText);
        date->OnValidate = TdmRadical::Handler(dm, &TdmRadical::DateFieldValidate);
        Field* percent = Declare<dataset::FloatField>(QStringLiteral("PCT"));
        percent->OnGetText = TdmRadical::Handler(dm, &TdmRadical::PercentFieldGetText);
        percent->OnSetText = TdmRadical::Handler(dm, &TdmRadical::PercentFieldSetText);
        Field* seconds = Declare<dataset::LargeIntField>(QStringLiteral("SECS"));
        seconds->OnGetText = TdmRadical::Handler(dm, &TdmRadical::SecondFldGetText);
        seconds->OnSetText = TdmRadical::Handler(dm, &TdmRadical::SecondFldSetText);
        // Appending puts the dataset in insert state, which ExpectRefused checks survives a
        // refusal. Today supplies the year that the month-day check reads.
        Append();
        dm_->Today = QStringLiteral("20261208");
    }

    void Kind(int kind, const char* separator = "/")
    {
        dm_->DateKind = kind;
        dm_->DateSeparator = QString::fromLatin1(separator);
    }

    // A typed entry the handler refuses: the coded message is shown, the field keeps what it held and the
    // record stays in insert.
    void ExpectRefused(const char* fieldName, const std::function<void(Field&)>& entry, const char* code)
    {
        // The harness is primed to answer that coded message with OK, so the dialog does not block
        // the entry.
        Field* field = F(fieldName);
        const std::optional<QString> before = Stored(field);
        harness_.AnswerMessage(QStringLiteral("E"), QString::fromLatin1(code), dialogs::mrOk);
        EXPECT_THROW(entry(*field), SilentAbort);
        EXPECT_TRUE(LastMessage().startsWith(Catalogue("E", code))) << LastMessage().toStdString();
        EXPECT_EQ(Stored(field), before);
        EXPECT_EQ(cds_->State(), dataset::DataSetState::Insert);
    }
};

TEST_F(FieldHandlersTest, DatesAreShownByKind)
{
    // What the database holds is shown as well as it can be, the wrong dates included.
    F("TXTDATE")->OnValidate = nullptr;
    struct Case {
        int kind;
        const char* separator;
        const char* stored;
        const char* shown;
    };
    // Kind 1 shows the year first, kind 2 the month first and kind 3 the day first. Kinds 4 and 5
    // show the year less 1911 (2026 gives 115, 2000 gives 89), and kind 5 pads it to three digits
    // as 089. With the validator off, impossible or unparsable stored text can be written, and it
    // shows as empty.
    const Case cases[] = {
        {1, "/", "20261208", "2026/12/08"}, {2, "-", "20261208", "12-08-2026"},
        {3, "/", "20261208", "08/12/2026"}, {4, "/", "20261208", "115/12/08"},
        {4, "/", "20001208", "89/12/08"},   {5, "/", "20261208", "115/12/08"},
        {5, "/", "20001208", "089/12/08"},  {1, ".", "20260102", "2026.01.02"},
        {1, "/", "20261340", ""},           {2, "-", "2026128", ""},
        {5, "/", "00000000", ""},           {3, "/", "abcdefgh", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " stored " + c.stored);
        Kind(c.kind, c.separator);
        F("TXTDATE")->SetAsString(QString::fromLatin1(c.stored));
        EXPECT_EQ(F("TXTDATE")->Text(), QString::fromLatin1(c.shown));
        // A date field holds only valid dates, so it is checked only where the stored text parses
        // as one.
        const QDate date = QDate::fromString(QString::fromLatin1(c.stored), QStringLiteral("yyyyMMdd"));
        if (date.isValid()) {
            F("DDATE")->SetAsVariant(date);
            EXPECT_EQ(F("DDATE")->DisplayText(), QString::fromLatin1(c.shown));
        }
    }
    F("TXTDATE")->Clear();
    F("DDATE")->Clear();
    EXPECT_EQ(F("TXTDATE")->Text(), QString());
    EXPECT_EQ(F("DDATE")->Text(), QString());
}

TEST_F(FieldHandlersTest, TypedDatesAreStoredAsTextOrNull)
{
    struct Case {
        int kind;
        const char* separator;
        const char* typed;
        std::optional<QString> stored;
    };
    // Parts need not be padded, so "2026/1/2" stores 20260102. A leading space is ignored: kind
    // 4's " 89/12/08" gives 89 + 1911 = 2000.
    const Case cases[] = {
        {1, "/", "2026/12/08", "20261208"},
        {2, "-", "12-08-2026", "20261208"},
        {3, "/", "08/12/2026", "20261208"},
        {4, "/", "115/12/08", "20261208"},
        {4, "/", " 89/12/08", "20001208"},
        {5, "/", "115/12/08", "20261208"},
        {1, "/", "2026/1/2", "20260102"},
        // Not a date at all, a part that is not a number or not positive, the mask's blank entry: no date.
        {1, "/", "abc", kNull},
        {2, "-", "12-xx-2026", kNull},
        {3, "/", "00/12/2026", kNull},
        {1, "/", "    /  /  ", kNull},
        {1, "/", "", kNull},
        {4, "/", "-5/12/08", kNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " typed " + c.typed);
        Kind(c.kind, c.separator);
        // Each case starts from 19991231, so a null result is seen to replace a real value.
        F("TXTDATE")->SetAsString(QStringLiteral("19991231"));
        F("TXTDATE")->SetText(QString::fromLatin1(c.typed));
        EXPECT_EQ(Stored(F("TXTDATE")), c.stored) << Str(Stored(F("TXTDATE")));
    }
}

TEST_F(FieldHandlersTest, TypedDatesInADateFieldRollPastTheMonthEnd)
{
    struct Case {
        int kind;
        const char* separator;
        const char* typed;
        QDate stored;
    };
    // A date field carries day overflow into the next month. 30 February 2026 is two days past 28
    // February, giving 2 March, and 32 December gives 1 January 2027. Month 13, a part that is not
    // a number, empty text or an unknown kind such as 7 leave the field null.
    const Case cases[] = {
        {2, "-", "02-30-2026", QDate(2026, 3, 2)},
        {1, "/", "2026/02/30", QDate(2026, 3, 2)},
        {5, "/", "115/12/08", QDate(2026, 12, 8)},
        {3, "/", "32/12/2026", QDate(2027, 1, 1)},
        {1, "/", "2026/13/01", QDate()},
        {3, "/", "xx/12/2026", QDate()},
        {2, "-", "", QDate()},
        {7, "/", "2026/12/08", QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " typed " + c.typed);
        Kind(c.kind, c.separator);
        // A known starting date makes a null result visible.
        F("DDATE")->SetAsVariant(QDate(1999, 1, 1));
        F("DDATE")->SetText(QString::fromLatin1(c.typed));
        if (c.stored.isValid())
            EXPECT_EQ(F("DDATE")->AsDateTime().date(), c.stored);
        else
            EXPECT_TRUE(F("DDATE")->IsNull());
    }
}

TEST_F(FieldHandlersTest, ADayBeyondTheMonthInATextDateIsRefusedWithItsMessage)
{
    Kind(2, "-");
    F("TXTDATE")->SetAsString(QStringLiteral("20261208"));
    // A text date is validated on every write, typed or stored. A day past the month end, the
    // stored 17521231 and a five-digit year all raise 000005.
    ExpectRefused(
        "TXTDATE", [](Field& f) { f.SetText(QStringLiteral("02-30-2026")); }, "000005");
    ExpectRefused(
        "TXTDATE", [](Field& f) { f.SetAsString(QStringLiteral("17521231")); }, "000005");
    Kind(1);
    ExpectRefused(
        "TXTDATE", [](Field& f) { f.SetText(QStringLiteral("12345/01/01")); }, "000005");
    Kind(2, "-");
    F("TXTDATE")->SetText(QStringLiteral("02-28-2026"));
    EXPECT_EQ(F("TXTDATE")->AsString(), QStringLiteral("20260228"));
}

TEST_F(FieldHandlersTest, MasksFollowTheDateKind)
{
    struct Case {
        int kind;
        const char* date;
        const char* yearMonth;
        const char* year;
    };
    // The date, year-month and year masks take their year width from the kind: four digits for
    // kinds 1 to 3, two for kind 4 and three for kind 5. The month-day mask is the same for every
    // kind.
    const Case cases[] = {
        {1, "9999/99/99;1; ", "9999/99;1; ", "9999;1; "}, {2, "99/99/9999;1; ", "99/9999;1; ", "9999;1; "},
        {3, "99/99/9999;1; ", "99/9999;1; ", "9999;1; "}, {4, "99/99/99;1; ", "99/99;1; ", "99;1; "},
        {5, "999/99/99;1; ", "999/99;1; ", "999;1; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Kind(c.kind);
        dm_->DateFieldEditMask(*F("TXTDATE"));
        dm_->YMFieldEditMask(*F("YM"));
        dm_->YearFieldEditMask(*F("YR"));
        dm_->MDFieldEditMask(*F("MD"));
        EXPECT_EQ(F("TXTDATE")->EditMask(), QString::fromLatin1(c.date));
        EXPECT_EQ(F("YM")->EditMask(), QString::fromLatin1(c.yearMonth));
        EXPECT_EQ(F("YR")->EditMask(), QString::fromLatin1(c.year));
        EXPECT_EQ(F("MD")->EditMask(), QStringLiteral("99/99;1; "));
    }
    // These masks do not depend on the kind.
    dm_->TimeFieldEditMask(*F("TM"));
    dm_->DayFieldEditMask(*F("DD"));
    dm_->MonthFieldEditMask(*F("MM"));
    dm_->PercentFieldEditMask(*F("PCT"));
    dm_->SecondFieldEditMask(*F("SECS"));
    EXPECT_EQ(F("TM")->EditMask(), QStringLiteral("99:99;1; "));
    EXPECT_EQ(F("DD")->EditMask(), QStringLiteral("99;1; "));
    EXPECT_EQ(F("MM")->EditMask(), QStringLiteral("99;1; "));
    EXPECT_EQ(F("PCT")->EditMask(), QStringLiteral("###.##%;1; "));
    EXPECT_EQ(F("SECS")->EditMask(), QStringLiteral("9999:99:99;1; "));
}

TEST_F(FieldHandlersTest, TimesAreTypedShownAndChecked)
{
    struct Entry {
        const char* typed;
        std::optional<QString> stored;
        const char* shown;
    };
    // Typed times are trimmed and padded to four stored digits, so "9:5" gives 0905. The blank
    // mask entry and empty text store null. Parts that are not numbers count as 0, so "ab:cd"
    // stores 0000.
    const Entry entries[] = {
        {"09:30", "0930", "09:30"}, {"9:5", "0905", "09:05"}, {" 23 : 59 ", "2359", "23:59"},
        {"  :  ", kNull, ""},       {"", kNull, ""},          {"ab:cd", "0000", "00:00"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.typed);
        F("TM")->SetText(QString::fromLatin1(e.typed));
        EXPECT_EQ(Stored(F("TM")), e.stored);
        EXPECT_EQ(F("TM")->Text(), QString::fromLatin1(e.shown));
    }
    // Stored values are checked too. An hour past 23, a minute past 59 or a length other than four
    // digits raises 100187.
    for (const char* refused : {"2460", "123", "2400", "0960"}) {
        SCOPED_TRACE(refused);
        ExpectRefused(
            "TM", [refused](Field& f) { f.SetAsString(QString::fromLatin1(refused)); }, "100187");
    }
    ExpectRefused(
        "TM", [](Field& f) { f.SetText(QStringLiteral("25:00")); }, "100187");
    // Entries that would not even fit the field get the same message.
    ExpectRefused(
        "TM", [](Field& f) { f.SetText(QStringLiteral("-1:30")); }, "100187");
    ExpectRefused(
        "TM", [](Field& f) { f.SetText(QStringLiteral("123:00")); }, "100187");
    // An empty stored time passes without a message.
    F("TM")->SetAsString(QString());
    EXPECT_EQ(F("TM")->AsString(), QString());
}

TEST_F(FieldHandlersTest, DaysAndMonthsAreTwoDigitsInTheirRange)
{
    // Single digits are padded to two and spaces are trimmed; a blank entry stores null.
    F("DD")->SetText(QStringLiteral("5"));
    F("MM")->SetText(QStringLiteral(" 12 "));
    EXPECT_EQ(F("DD")->AsString(), QStringLiteral("05"));
    EXPECT_EQ(F("MM")->AsString(), QStringLiteral("12"));
    F("DD")->SetText(QStringLiteral("  "));
    EXPECT_TRUE(F("DD")->IsNull());
    F("DD")->SetText(QStringLiteral("31"));
    // 31 is accepted. After that, days outside 1 to 31 or not numeric raise 000005, and months
    // outside 1 to 12 raise 100002.
    for (const char* day : {"32", "0", "ab", "123"}) {
        SCOPED_TRACE(day);
        ExpectRefused(
            "DD", [day](Field& f) { f.SetText(QString::fromLatin1(day)); }, "000005");
    }
    for (const char* month : {"13", "0", "x", "-1"}) {
        SCOPED_TRACE(month);
        ExpectRefused(
            "MM", [month](Field& f) { f.SetText(QString::fromLatin1(month)); }, "100002");
    }
}

TEST_F(FieldHandlersTest, MonthDaysAreStoredMonthFirstAndCheckedAgainstThisYear)
{
    struct Case {
        int kind;
        const char* typed;
        std::optional<QString> stored;
        const char* shown;
    };
    // Month-day is always stored month first. Of the kinds tried, only kind 3 types and shows the
    // day first. Parts are padded, so "1/2" gives 0102.
    const Case cases[] = {
        {1, "12/08", "1208", "12/08"}, {2, "12/08", "1208", "12/08"}, {3, "08/12", "1208", "08/12"},
        {5, "1/2", "0102", "01/02"},   {1, "  /  ", kNull, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " typed " + c.typed);
        Kind(c.kind);
        F("MD")->SetText(QString::fromLatin1(c.typed));
        EXPECT_EQ(Stored(F("MD")), c.stored);
        EXPECT_EQ(F("MD")->Text(), QString::fromLatin1(c.shown));
    }
    Kind(1);
    ExpectRefused(
        "MD", [](Field& f) { f.SetText(QStringLiteral("02/30")); }, "000005");
    ExpectRefused(
        "MD", [](Field& f) { f.SetText(QStringLiteral("ab/cd")); }, "000005");
    ExpectRefused(
        "MD", [](Field& f) { f.SetText(QStringLiteral("123/45")); }, "000005");
    // 2026 has no 29 February; 2028 has.
    ExpectRefused(
        "MD", [](Field& f) { f.SetText(QStringLiteral("02/29")); }, "000005");
    // The leap-day check takes its year from Today.
    dm_->Today = QStringLiteral("20280101");
    F("MD")->SetText(QStringLiteral("02/29"));
    EXPECT_EQ(F("MD")->AsString(), QStringLiteral("0229"));
}

TEST_F(FieldHandlersTest, YearMonthsAreShownAndTypedByKind)
{
    struct Case {
        int kind;
        const char* stored;
        const char* shown;
    };
    // Year-months follow the date layouts without the day. Kinds 4 and 5 show the year less 1911,
    // and kind 5 pads it to three digits.
    const Case shown[] = {
        {1, "202612", "2026/12"}, {2, "202612", "12/2026"}, {3, "202612", "12/2026"}, {4, "202612", "115/12"},
        {5, "202612", "115/12"},  {4, "200012", "89/12"},   {5, "200012", "089/12"},
    };
    for (const Case& c : shown) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " stored " + c.stored);
        Kind(c.kind);
        F("YM")->SetAsString(QString::fromLatin1(c.stored));
        EXPECT_EQ(F("YM")->Text(), QString::fromLatin1(c.shown));
        // What is shown is typed back to the same value.
        F("YM")->SetAsString(QString());
        F("YM")->SetText(QString::fromLatin1(c.shown));
        EXPECT_EQ(F("YM")->AsString(), QString::fromLatin1(c.stored));
    }
    struct Typed {
        int kind;
        const char* typed;
        const char* stored;
    };
    // Entries that are not two positive parts, or a kind with no layout, store the empty value.
    const Typed typed[] = {
        {1, "2026/1", "202601"}, {3, " 7 / 2026 ", "202607"}, {1, "abc", ""},     {1, "2026/0", ""}, {1, "2026-12", ""},
        {2, "/2026", ""},        {1, "2026/12/01", ""},       {9, "2026/12", ""},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(t.kind) + " typed " + t.typed);
        Kind(t.kind);
        // Starting from 199901 shows that an unparsable entry clears the value rather than keeping
        // it.
        F("YM")->SetAsString(QStringLiteral("199901"));
        F("YM")->SetText(QString::fromLatin1(t.typed));
        EXPECT_EQ(F("YM")->AsString(), QString::fromLatin1(t.stored));
    }
    Kind(1);
    // Entries that parse but fail the check raise a message for the part at fault. Year 1752 or a
    // five-digit year gives 200820. A month past 12, a three-digit month or a five-character
    // stored value gives 100002.
    ExpectRefused(
        "YM", [](Field& f) { f.SetText(QStringLiteral("1752/12")); }, "200820");
    ExpectRefused(
        "YM", [](Field& f) { f.SetText(QStringLiteral("2026/13")); }, "100002");
    ExpectRefused(
        "YM", [](Field& f) { f.SetAsString(QStringLiteral("20261")); }, "100002");
    ExpectRefused(
        "YM", [](Field& f) { f.SetText(QStringLiteral("12345/12")); }, "200820");
    ExpectRefused(
        "YM", [](Field& f) { f.SetText(QStringLiteral("2026/123")); }, "100002");
}

TEST_F(FieldHandlersTest, YearsAreShownAndTypedByKind)
{
    struct Case {
        int kind;
        const char* stored;
        const char* shown;
    };
    // Years show by the same rule as the year in year-months, and what is shown types back to the
    // stored year.
    const Case cases[] = {
        {1, "2026", "2026"}, {2, "2026", "2026"}, {3, "2026", "2026"}, {4, "2026", "115"},
        {5, "2026", "115"},  {4, "2000", "89"},   {5, "2000", "089"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(c.kind) + " stored " + c.stored);
        Kind(c.kind);
        F("YR")->SetAsString(QString::fromLatin1(c.stored));
        EXPECT_EQ(F("YR")->Text(), QString::fromLatin1(c.shown));
        F("YR")->SetAsString(QString());
        F("YR")->SetText(QString::fromLatin1(c.shown));
        EXPECT_EQ(F("YR")->AsString(), QString::fromLatin1(c.stored));
    }
    // Non-numeric text, an empty entry, kind 0 (which has no layout), five digits and a negative
    // year all store the empty value.
    for (const auto& [kind, typed] :
         {std::pair{1, "abc"}, std::pair{4, ""}, std::pair{0, "2026"}, std::pair{1, "12345"}, std::pair{1, "-5"}}) {
        SCOPED_TRACE(typed);
        Kind(kind);
        F("YR")->SetAsString(QStringLiteral("1999"));
        F("YR")->SetText(QString::fromLatin1(typed));
        EXPECT_EQ(F("YR")->AsString(), QString());
    }
}

TEST_F(FieldHandlersTest, PercentagesAreFractionsShownTimesAHundred)
{
    // The field holds a fraction and shows it times a hundred with two decimals, so 0.125 shows as
    // 12.50%.
    F("PCT")->SetAsFloat(0.125);
    EXPECT_EQ(F("PCT")->Text(), QStringLiteral("12.50%"));
    struct Case {
        const char* typed;
        double stored;
    };
    // Typed values are divided by a hundred, with or without the percent sign and spaces, so "100"
    // stores 1.0. Text that yields no number stores 0 rather than keeping the earlier 0.5.
    const Case cases[] = {{"12.5%", 0.125}, {"100", 1.0}, {" 7.25 %", 0.0725}, {"abc", 0}, {"   .  %", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        F("PCT")->SetAsFloat(0.5);
        F("PCT")->SetText(QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(F("PCT")->AsFloat(), c.stored);
    }
    F("PCT")->Clear();
    EXPECT_EQ(F("PCT")->Text(), QString());
}

TEST_F(FieldHandlersTest, DurationsAreSecondsShownAsHoursMinutesSeconds)
{
    // 3661 seconds is 1 hour, 1 minute and 1 second, shown with a four-digit hour as 0001:01:01.
    F("SECS")->SetAsLargeInt(3661);
    EXPECT_EQ(F("SECS")->Text(), QStringLiteral("0001:01:01"));
    F("SECS")->SetAsLargeInt(0);
    EXPECT_EQ(F("SECS")->Text(), QStringLiteral("0000:00:00"));
    struct Case {
        const char* typed;
        qint64 stored;
    };
    // Typed parts are read as hours, minutes and seconds from the left. So "2" alone is 2 hours,
    // or 7200, and "0010:00:59" is 10 × 3600 + 59 = 36059. Parts that are not numbers count as 0.
    const Case cases[] = {{"1:01:01", 3661}, {"0", 0}, {"0010:00:59", 36059}, {"x:y:z", 0}, {"2", 7200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        F("SECS")->SetAsLargeInt(99);
        F("SECS")->SetText(QString::fromLatin1(c.typed));
        EXPECT_EQ(F("SECS")->AsLargeInt(), c.stored);
    }
    // Minutes or seconds of 60 or more, hours beyond four digits and negative parts all raise
    // 100187.
    for (const char* refused : {"1:75:00", "1:00:60", "12345:00:00", "-1:00:00", "1:-5:00"}) {
        SCOPED_TRACE(refused);
        ExpectRefused(
            "SECS", [refused](Field& f) { f.SetText(QString::fromLatin1(refused)); }, "100187");
    }
}

TEST_F(FieldHandlersTest, DateTimesShowTheDateByKindAndTheTime)
{
    struct Case {
        int kind;
        const char* stored;
        const char* shown;
    };
    // A 17-character value is the date followed by hours, minutes, seconds and milliseconds, shown
    // after the date laid out by kind. An 8-character value shows the date alone. An impossible or
    // unparsable value shows empty.
    const Case cases[] = {
        {1, "20261208093015123", "2026/12/08 09:30:15:123"},
        {3, "20261208093015123", "08/12/2026 09:30:15:123"},
        {5, "20261208000000000", "115/12/08 00:00:00:000"},
        {1, "20261208", "2026/12/08"},
        {1, "20261308093015123", ""},
        {1, "bogus", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Kind(c.kind);
        F("DT")->SetAsString(QString::fromLatin1(c.stored));
        EXPECT_EQ(F("DT")->DisplayText(), QString::fromLatin1(c.shown));
    }
}

TEST_F(FieldHandlersTest, NumberFormatsFollowTheDecimals)
{
    // Zero or negative decimals give seven optional places. Otherwise the format has that many
    // fixed places, capped at 11, so 15 gives the same format as 11.
    const std::pair<int, const char*> cases[] = {{0, "#,##0.#######"},
                                                 {-1, "#,##0.#######"},
                                                 {2, "#,##0.00"},
                                                 {11, "#,##0.00000000000"},
                                                 {15, "#,##0.00000000000"}};
    for (const auto& [decimals, format] : cases) {
        dm_->NumberFieldDisplayFormat(*F("PCT"), decimals);
        EXPECT_EQ(F("PCT")->DisplayFormat(), QString::fromLatin1(format)) << decimals;
    }
    dm_->NumberFieldEditFormat(*F("PCT"));
    EXPECT_EQ(F("PCT")->EditFormat(), QStringLiteral("##0.#######"));
}

TEST_F(FieldHandlersTest, TextsCrossFromTheDataToTheDisplayCodePage)
{
    TCodeConverter converter;
    // Once configured, the converter maps stored text to a different display form and typed text
    // back to the stored form.
    converter.Configure(QStringLiteral("936"), QStringLiteral("950"), QStringLiteral("936"), 0, 2);
    brokers_.Converter = &converter;
    F("NAME")->SetAsString(QStringLiteral("华东机电"));
    EXPECT_EQ(F("NAME")->Text(), QStringLiteral("華東機電"));
    F("NAME")->SetText(QStringLiteral("港聯貿易"));
    EXPECT_EQ(F("NAME")->AsString(), QStringLiteral("港联贸易"));
    // Cleared before the local converter is destroyed, so the brokers keep no pointer to it.
    brokers_.Converter = nullptr;
}

} // namespace
