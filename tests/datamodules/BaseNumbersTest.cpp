/*
 * Tests TdmBase's number rules on a head dataset with a currency field and a body dataset,
 * cdsBody1, that both have a record being appended. Column sizes are loaded from the server; digit
 * groups and number formats then set each field's edit format, rounding and range check, with a
 * catalogued message when a value is refused. Display follows the thousand and auto-zero switches,
 * and currency-dependent digits come from a counter query that is cached per currency. The user's
 * number settings are loaded from a stored setting. Replacing brokers_.Counter with a
 * ScriptedObject lets a test both see and script each counter call.
 */
#include "tests/datamodules/BaseFixture.h"

#include "platform/dataset/FloatField.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "runtime/Format.h"

using namespace qrv;
using namespace qrv::test;
using dataset::ClientDataSet;
using dataset::Field;

namespace {

// A head with its currency and a body with an amount (TD007, numeric 18,6 on the server), a price, an
// amount in the head's currency and a number with handlers of its own, on records being appended.
class BaseNumbersTest : public BaseTest {
protected:
    BaseNumbersTest()
    {
        field<dataset::StringField>(base_->cdsMain, "TC005", 4);
        base_->cdsMain->CreateDataSet();
        base_->cdsMain->Append();
        body_ = new ClientDataSet(base_.get());
        body_->setObjectName(QStringLiteral("cdsBody1"));
        // The display label 金额 is the first argument of every range message (see Expected).
        field<dataset::FloatField>(body_, "TD007")->SetDisplayLabel(QStringLiteral("金额"));
        field<dataset::FloatField>(body_, "TD010");
        field<dataset::FloatField>(body_, "TD012");
        field<dataset::StringField>(body_, "TD008", 100);
        // TD011 has handlers of its own: its text always reads "own text", and any typed text
        // stores -7. These show whether the module replaces a field's handlers.
        Field* own = field<dataset::FloatField>(body_, "TD011");
        own->OnGetText = [](Field&, QString& text, bool) { text = QStringLiteral("own text"); };
        own->OnSetText = [](Field& f, const QString&) { f.SetAsFloat(-7); };
        body_->CreateDataSet();
        body_->Append();
    }
    // Creates a field of type F on the dataset. The size is set only when positive, so number
    // fields keep their default size.
    template <class F> Field* field(ClientDataSet* dataSet, const char* name, int size = 0)
    {
        auto* f = new F(dataSet);
        f->SetFieldName(QString::fromLatin1(name));
        if (size > 0)
            f->SetSize(size);
        return f;
    }
    Field* B(const char* name) const { return body_->FieldByName(QString::fromLatin1(name)); }
    // Builds the text the module should show: catalogue message E/code, filled with the field's
    // label and the maximum, then trimmed as LastMessage is compared.
    QString Expected(const char* code, const QString& maximum)
    {
        return Format(Catalogue("E", code), {QStringLiteral("金额"), maximum}).trimmed();
    }

    ClientDataSet* body_ = nullptr;
};

TEST_F(BaseNumbersTest, NumericColumnsComeFromTheServerAndTheFirstTableNamingOneWins)
{
    // FCSTD yields "TD007=18.6". An empty table name and an unknown table add nothing, so the
    // count stays the same.
    base_->LoadNumericFieldDefs(QStringLiteral("FCSTD"));
    EXPECT_TRUE(base_->NumericFieldDefs.contains(QStringLiteral("TD007=18.6")));
    const qsizetype loaded = base_->NumericFieldDefs.size();
    base_->LoadNumericFieldDefs(QString());
    base_->LoadNumericFieldDefs(QStringLiteral("NOSUCHTABLE"));
    EXPECT_EQ(base_->NumericFieldDefs.size(), loaded);

    // An entry already present for TD007 is kept, and the server's entry is not added beside it.
    base_->NumericFieldDefs = QStringList{QStringLiteral("TD007=5.1")};
    base_->LoadNumericFieldDefs(QStringLiteral("FCSTD"));
    EXPECT_TRUE(base_->NumericFieldDefs.contains(QStringLiteral("TD007=5.1")));
    EXPECT_FALSE(base_->NumericFieldDefs.contains(QStringLiteral("TD007=18.6")));
}

TEST_F(BaseNumbersTest, AnEnteredAmountIsRoundedToItsDecimalsAndCheckedAgainstTheColumn)
{
    base_->LoadNumericFieldDefs(QStringLiteral("FCSTD"));
    // TD007 is declared 18.6, so it holds 12 whole digits. With 2 decimals its bounds are
    // ±999999999999.99. The next check shows the matching edit format.
    base_->SetDigitGroup(2, QStringLiteral("CdsBody1:TD007"));
    EXPECT_EQ(base_->FieldDigits(QStringLiteral("TD007")), 2);
    EXPECT_EQ(B("TD007")->EditFormat(), QStringLiteral("##0.##"));
    const struct {
        const char* typed;
        const char* message;
        const char* maximum;
        double stored;
    } cases[] = {
        {"1,000,000,000,000", "100280", "999999999999.99", 0},
        {"-1,000,000,000,000", "100288", "-999999999999.99", 0},
        {"999,999,999,999.99", nullptr, nullptr, 999999999999.99},
        {"-999999999999.99", nullptr, nullptr, -999999999999.99},
        {" 12.345 ", nullptr, nullptr, 12.35},
        {"", nullptr, nullptr, 0},
        {"twelve", nullptr, nullptr, 0},
    };
    // Each case starts from 1, so a stored 0 proves that the entry was refused or emptied. Dialogs
    // are counted first, so the cases without a message can prove that none was shown.
    for (const auto& c : cases) {
        B("TD007")->SetAsFloat(1);
        const qsizetype shown = harness_.Dialogs().Requests().size();
        if (c.message)
            harness_.AnswerMessage(QStringLiteral("E"), QString::fromLatin1(c.message), dialogs::mrOk);
        B("TD007")->SetText(QString::fromLatin1(c.typed));
        EXPECT_DOUBLE_EQ(B("TD007")->AsFloat(), c.stored) << c.typed;
        if (c.message)
            EXPECT_EQ(LastMessage(), Expected(c.message, QString::fromLatin1(c.maximum))) << c.typed;
        else
            EXPECT_EQ(harness_.Dialogs().Requests().size(), shown) << c.typed;
    }
}

// 12.345678 is kept unrounded because no decimals rule applies. The limit in the message is
// 999999999999, with no decimals.
TEST_F(BaseNumbersTest, WithoutADecimalsRuleTheNumberIsKeptAndOnlyItsWholePartIsChecked)
{
    base_->LoadNumericFieldDefs(QStringLiteral("FCSTD"));
    // Another field's name that merely contains TD007 is no rule for it.
    base_->SetDigitGroup(3, QStringLiteral("cdsBody1:TD0070,XTD007"));
    EXPECT_EQ(base_->FieldDigits(QStringLiteral("TD007")), -1);
    base_->ApplyNumberFormat(QStringLiteral("cdsBody1:TD007"), -1, false);
    EXPECT_EQ(B("TD007")->EditFormat(), QStringLiteral("##0.#######"));
    B("TD007")->SetText(QStringLiteral("12.345678"));
    EXPECT_DOUBLE_EQ(B("TD007")->AsFloat(), 12.345678);
    harness_.AnswerMessage(QStringLiteral("E"), QStringLiteral("100280"), dialogs::mrOk);
    B("TD007")->SetText(QStringLiteral("999999999999.5"));
    EXPECT_EQ(LastMessage(), Expected("100280", QStringLiteral("999999999999")));
    EXPECT_DOUBLE_EQ(B("TD007")->AsFloat(), 0);
    // A column without a definition takes any number.
    base_->ApplyNumberFormat(QStringLiteral("cdsBody1:TD010"), -1, false);
    B("TD010")->SetText(QStringLiteral("123,456,789,012,345"));
    EXPECT_DOUBLE_EQ(B("TD010")->AsFloat(), 123456789012345.0);
}

TEST_F(BaseNumbersTest, WithoutABrokerANumberOutOfRangeIsRefusedWithoutAMessage)
{
    // This module has no broker. It still rounds 1234.567 to 1234.57 and refuses a value that is
    // out of range, leaving 0, but it shows no dialog.
    TdmBase alone;
    auto* body = new ClientDataSet(&alone);
    body->setObjectName(QStringLiteral("cdsBody1"));
    field<dataset::FloatField>(body, "TD007");
    body->CreateDataSet();
    body->Append();
    alone.NumericFieldDefs = QStringList{QStringLiteral("TD007=18.6")};
    alone.SetDigitGroup(2, QStringLiteral("cdsBody1:TD007"));
    Field* amount = body->FieldByName(QStringLiteral("TD007"));
    amount->SetText(QStringLiteral("-1,000,000,000,000"));
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 0);
    amount->SetText(QStringLiteral("1,234.567"));
    EXPECT_DOUBLE_EQ(amount->AsFloat(), 1234.57);
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
}

TEST_F(BaseNumbersTest, AFieldsOwnHandlersStayAndOnlyItsEditFormatFollowsTheRule)
{
    // Groups are separated by ";" and fields within a group by ",". NOSUCH and the unknown cdsNone
    // are passed over without failing. TD007 is listed only under cdsNone, so it gets nothing.
    base_->ApplyNumberFormat(QStringLiteral("cdsBody1:TD011,TD008,NOSUCH;cdsNone:TD007;cdsBody1:TD010"), 3, false);
    EXPECT_EQ(B("TD011")->EditFormat(), QStringLiteral("##0.###"));
    EXPECT_EQ(B("TD011")->DisplayText(), QStringLiteral("own text"));
    B("TD011")->SetText(QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(B("TD011")->AsFloat(), -7);
    // Text fields take no number rule; the other listed number field takes the module's handlers.
    EXPECT_FALSE(B("TD008")->OnGetText);
    EXPECT_EQ(B("TD008")->EditFormat(), QString());
    EXPECT_TRUE(B("TD010")->OnGetText);
    EXPECT_TRUE(B("TD010")->OnSetText);
    EXPECT_FALSE(B("TD007")->OnGetText);
}

// With 2 digits, 1234.5 shows as 1,234.50. Turning off the thousand switch drops the separator,
// and turning off auto-zero drops the padding 0. A cleared field shows empty text.
TEST_F(BaseNumbersTest, QuantitiesShowTheirDecimalsAsTheUsersSwitchesSay)
{
    base_->SetDigitGroup(2, QStringLiteral("cdsBody1:TD010"));
    B("TD010")->SetAsFloat(1234.5);
    const struct {
        bool thousand;
        bool autoZero;
        const char* shown;
    } cases[] = {
        {true, true, "1,234.50"}, {false, true, "1234.50"}, {true, false, "1,234.5"}, {false, false, "1234.5"}};
    for (const auto& c : cases) {
        base_->QuantityFieldThousand = c.thousand;
        base_->QuantityFieldAutoZero = c.autoZero;
        EXPECT_EQ(B("TD010")->DisplayText(), QString::fromLatin1(c.shown)) << c.shown;
    }
    B("TD010")->Clear();
    EXPECT_EQ(B("TD010")->DisplayText(), QString());
}

TEST_F(BaseNumbersTest, AmountsFollowTheCurrencyOfTheRecord)
{
    // Each entry reads "source||digit type=dataset:fields". Hooking TC005 makes a change of
    // currency re-derive the money digits of TD010.
    base_->CurrencyDigitFields = QStringList{QStringLiteral("cdsMainTC005||cdtMoney=cdsBody1:TD010"),
                                             QStringLiteral("SYS003||cdtPrice=cdsBody1:TD012")};
    Field* currency = base_->cdsMain->FieldByName(QStringLiteral("TC005"));
    base_->HookCurrencyField(*currency);
    currency->SetAsString(QStringLiteral("USD"));
    EXPECT_EQ(B("TD010")->EditFormat(), QStringLiteral("##0.##"));
    B("TD010")->SetAsFloat(1234.567);
    EXPECT_EQ(B("TD010")->DisplayText(), QStringLiteral("1,234.57"));
    base_->MoneyFieldThousand = false;
    EXPECT_EQ(B("TD010")->DisplayText(), QStringLiteral("1234.57"));
    base_->MoneyFieldThousand = true;
    // The company currency (RMB) gives prices four decimals.
    EXPECT_EQ(base_->FieldDigits(QStringLiteral("TD012")), 4);

    // A currency the server does not know: whole amounts.
    currency->SetAsString(QStringLiteral("ZZZ"));
    EXPECT_EQ(base_->FieldDigits(QStringLiteral("TD010")), 0);
    EXPECT_EQ(B("TD010")->DisplayText(), QStringLiteral("1,235"));
    B("TD010")->SetText(QStringLiteral("7.6"));
    EXPECT_DOUBLE_EQ(B("TD010")->AsFloat(), 8);

    // A change handler of the currency field's own stays.
    Field* other = body_->FieldByName(QStringLiteral("TD008"));
    bool ownChange = false;
    other->OnChange = [&](Field&) { ownChange = true; };
    // Hooking a field that already has a change handler keeps that handler running.
    base_->HookCurrencyField(*other);
    other->SetAsString(QStringLiteral("x"));
    EXPECT_TRUE(ownChange);
}

TEST_F(BaseNumbersTest, ACurrencysDecimalsAreAskedForOnce)
{
    EXPECT_EQ(base_->GetCurrencyDigits(QStringLiteral("RMB"), TCurrencyDigitType::cdtPrice), 4);
    EXPECT_EQ(base_->GetCurrencyDigits(QStringLiteral("RMB"), cdtMoney), 2);
    EXPECT_EQ(base_->GetCurrencyDigits(QStringLiteral("ZZZ"), TCurrencyDigitType::cdtMoney), 0);
    // ZZZ is cached as well, even though it has no digits.
    EXPECT_TRUE(base_->CurrencyCache.contains(QStringLiteral("ZZZ")));

    // From now on the counter is a script that writes down what it is asked.
    auto counter = Script("GETCOUNTER", [](QVariantList& args) -> Variant {
        const QString sql = VarToStr(VarArrayGet(args[1], 0));
        if (sql.contains(QLatin1String("'JPY'")))
            return VarArrayOf({VarArrayOf({QStringLiteral("JPY"), 3, 0, 5, 1})});
        if (sql.contains(QLatin1String("'NONE'")))
            return VarArrayOf(QVariantList());
        if (sql.contains(QLatin1String("'NULL'")))
            return VarNull();
        throw AutomationError(QStringLiteral("counter down"));
    });
    brokers_.Counter = VarFromDispatch(counter);
    // Both answers come from the cache, so the scripted counter is never called.
    EXPECT_EQ(base_->GetCurrencyDigits(QStringLiteral("ZZZ"), TCurrencyDigitType::cdtPrice), 0);
    EXPECT_EQ(base_->GetCurrencyDigits(QStringLiteral("RMB"), TCurrencyDigitType::cdtUnitCost), 4);
    EXPECT_TRUE(counter->calls.isEmpty());

    EXPECT_EQ(base_->GetCurrencyDigits(QStringLiteral("JPY"), TCurrencyDigitType::cdtUnitCost), 5);
    ASSERT_EQ(counter->calls.size(), 1);
    // The lookup goes through SimpleSql with four parameters: the query, its column list, the
    // broker's database and "N".
    EXPECT_EQ(VarToStr(counter->calls[0][0]), QStringLiteral("SimpleSql"));
    const Variant params = counter->calls[0][1];
    EXPECT_EQ(VarToStr(VarArrayGet(params, 0)),
              QStringLiteral("select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001='JPY'"));
    EXPECT_EQ(VarToStr(VarArrayGet(params, 1)), QStringLiteral("MF001,MF003,MF004,MF005,MF006"));
    EXPECT_EQ(VarToStr(VarArrayGet(params, 2)), brokers_.Database);
    EXPECT_EQ(VarToStr(VarArrayGet(params, 3)), QStringLiteral("N"));
    EXPECT_EQ(base_->GetCurrencyDigits(QStringLiteral("JPY"), TCurrencyDigitType::cdtCostsAmount), 1);
    EXPECT_EQ(counter->calls.size(), 1);

    // No row, in whatever shape, is a currency without decimals; nothing to ask with is no answer at all.
    EXPECT_EQ(base_->GetCurrencyDigits(QStringLiteral("NONE"), TCurrencyDigitType::cdtMoney), 0);
    EXPECT_TRUE(base_->CurrencyCache.contains(QStringLiteral("NONE")));
    EXPECT_EQ(base_->GetCurrencyDigits(QStringLiteral("NULL"), TCurrencyDigitType::cdtPrice), 0);
    EXPECT_TRUE(base_->CurrencyCache.contains(QStringLiteral("NULL")));
    EXPECT_EQ(base_->GetCurrencyDigits(QString(), TCurrencyDigitType::cdtMoney), -1);
    TdmBase alone;
    EXPECT_EQ(alone.GetCurrencyDigits(QStringLiteral("RMB"), TCurrencyDigitType::cdtMoney), -1);

    // The counter failing reaches the caller.
    try {
        base_->GetCurrencyDigits(QStringLiteral("EUR"), TCurrencyDigitType::cdtMoney);
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("counter down"));
    }
    EXPECT_FALSE(base_->CurrencyCache.contains(QStringLiteral("EUR")));
}

TEST_F(BaseNumbersTest, TheUsersNumberSettingsReplaceTheSwitches)
{
    // The real counter stores the setting. Its values are written in mixed spellings to show how
    // each one is read.
    const QString stored = VarToStr(brokers_.CallCounter(
        QStringLiteral("SetUserDefine"),
        VarArrayOf({brokers_.CompanyID, brokers_.UserID, brokers_.ProgramID, QStringLiteral("."),
                    QStringLiteral("<NumberFieldsSetting Enabled=\"False\"><QuantityFieldAutoZero>tRUE"
                                   "</QuantityFieldAutoZero><MoneyFieldAutoZero>yes</MoneyFieldAutoZero>"
                                   "<MoneyFieldThousand>False</MoneyFieldThousand></NumberFieldsSetting>")})));
    ASSERT_EQ(stored, QString());
    // QuantityFieldAutoZero is set to false first, so true afterwards proves that it was loaded.
    // "tRUE" reads as true and "yes" does not, and Enabled="False" does not stop the setting from
    // applying.
    base_->QuantityFieldAutoZero = false;
    base_->LoadNumberFieldsSetting();
    EXPECT_TRUE(base_->QuantityFieldAutoZero);
    EXPECT_TRUE(base_->QuantityFieldThousand); // not in the document
    EXPECT_FALSE(base_->MoneyFieldAutoZero);
    EXPECT_FALSE(base_->MoneyFieldThousand);
}

// Four cases: no setting, broken XML, a setting under another root and a failing counter. None of
// them changes a switch, and LoadNumberFieldsSetting lets no failure escape.
TEST_F(BaseNumbersTest, SettingsThatCannotBeReadLeaveTheSwitchesAsTheyAre)
{
    const struct {
        const char* name;
        std::function<Variant(QVariantList&)> answer;
    } cases[] = {
        {"no setting", [](QVariantList&) { return Variant(); }},
        {"not a document", [](QVariantList&) { return Variant(QStringLiteral("<NumberFieldsSetting><Money")); }},
        {"another document",
         [](QVariantList&) {
             return Variant(QStringLiteral("<Other><MoneyFieldThousand>False</MoneyFieldThousand></Other>"));
         }},
        {"counter down", [](QVariantList&) -> Variant { throw AutomationError(QStringLiteral("counter down")); }},
    };
    for (const auto& c : cases) {
        auto counter = Script("GETCOUNTER", c.answer);
        brokers_.Counter = VarFromDispatch(counter);
        // The switches are set opposite to what the "another document" text would load, so any
        // stray read would show up.
        base_->MoneyFieldThousand = true;
        base_->QuantityFieldAutoZero = false;
        base_->LoadNumberFieldsSetting();
        // Each load makes exactly one GetUserDefine call and asks for the key NumberFieldsSetting.
        ASSERT_EQ(counter->calls.size(), 1) << c.name;
        EXPECT_EQ(VarToStr(counter->calls[0][0]), QStringLiteral("GetUserDefine"));
        EXPECT_EQ(VarToStr(VarArrayGet(counter->calls[0][1], 3)), QStringLiteral("NumberFieldsSetting"));
        EXPECT_TRUE(base_->MoneyFieldThousand) << c.name;
        EXPECT_FALSE(base_->QuantityFieldAutoZero) << c.name;
    }
}

} // namespace
