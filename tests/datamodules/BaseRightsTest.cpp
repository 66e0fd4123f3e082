/*
 * Drives GetBaseLimitedRows, KeyCondition and the head dataset's events through scripted
 * collaborators and checks their outcomes. BaseRightsTest gives the module a head keyed 2023/12, a
 * body of ten rows and a server script. Each test sets the script's reply in reply_, or the error
 * it should throw in failure_, before calling. The script records every call so its arguments can
 * be inspected afterwards. BaseHeadEventsTest instead makes a FormDouble the module's owner, sets
 * its answers (save, mode, scroll failure) per test, then moves cdsMain and reads back the stamped
 * fields.
 */
#include "tests/datamodules/BaseFixture.h"

#include "platform/dataset/FloatField.h"
#include "platform/dataset/StringField.h"

using namespace qrv;
using namespace qrv::test;
using dataset::ClientDataSet;
using dataset::Field;

namespace {

// A head 2023/12 with ten body rows keyed 1 … 10 (TD005 of size 4, so the keys are padded), and the
// program's tables and keys as the server data gives them.
class BaseRightsTest : public BaseTest {
protected:
    BaseRightsTest()
    {
        // Server data read by GetBaseLimitedRows: the D11 entries give the FCSTD qualifier and the
        // target columns seen in the expected conditions, and the F11 key gives the columns a
        // nested row's key is matched onto.
        brokers_.ServerData =
            QStringList{QStringLiteral("D11_TABLE=FCSTD"), QStringLiteral("D11_KEY=FCSTD.TD001,TD002,TD005"),
                        QStringLiteral("F11_TABLE=FCSTE"), QStringLiteral("F11_KEY=TE001,TE002,TE005")};
        base_->SetKeyFields(QStringLiteral("TC001,TC002"));
        field<dataset::StringField>(base_->cdsMain, "TC001", 4);
        field<dataset::StringField>(base_->cdsMain, "TC002", 2);
        base_->cdsMain->CreateDataSet();
        base_->cdsMain->AppendRecord({QStringLiteral("2023"), QStringLiteral("12")});
        body_ = new ClientDataSet(base_.get());
        body_->setObjectName(QStringLiteral("cdsBody1"));
        field<dataset::StringField>(body_, "TD001", 4);
        field<dataset::StringField>(body_, "TD002", 2);
        field<dataset::StringField>(body_, "TD005", 4);
        body_->CreateDataSet();
        for (int i = 1; i <= 10; ++i)
            body_->AppendRecord({QStringLiteral("2023"), QStringLiteral("12"), QString::number(i)});
        // The server's rights query throws failure_ when it is set, so the module's error path
        // runs; otherwise it returns reply_ unchanged. The arguments of each call are kept in
        // calls.
        server_ = Script("GetBaseLimitedRecs", [this](QVariantList&) -> Variant {
            if (!failure_.isEmpty())
                throw AutomationError(failure_);
            return reply_;
        });
        // Installed after both datasets hold their rows; the module reaches the script through
        // AppServer.
        base_->AppServer = VarFromDispatch(server_);
    }
    template <class F> void field(ClientDataSet* dataSet, const char* name, int size)
    {
        auto* f = new F(dataSet);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetSize(size);
    }
    // The key text the server returns for a body row is the head key, then the row number padded
    // to TD005's size of 4; e.g. Key(3) is "2023-12-3" followed by three blanks.
    static QString Key(int row) { return QStringLiteral("2023-12-") + QString::number(row).leftJustified(4); }
    // A server reply holds the visible-row count, then the keys of the listed rows. With a count
    // of -1 the call is expected to allow every row whatever keys follow.
    static Variant Visible(int count, std::initializer_list<int> rows)
    {
        QVariantList keys;
        for (int row : rows)
            keys.append(Key(row));
        return VarArrayOf({count, VarArrayOf(keys)});
    }
    QString Current() const { return body_->FieldByName(QStringLiteral("TD005"))->AsString(); }

    ClientDataSet* body_ = nullptr;
    std::shared_ptr<ScriptedObject> server_;
    Variant reply_;
    QString failure_;
};

TEST_F(BaseRightsTest, TheServersCountOfVisibleRowsDecides)
{
    // Rows the reply does not list are hidden. In "six hidden", rows 3, 4, 6, 7, 8 and 10 are
    // unlisted; the expectation names only the first four, ends with ";..." and leaves the cursor
    // on row 3. In "two hidden", rows is Key(6);Key(10) and the cursor moves to 6. A count of 0
    // gives "ALL" with the cursor left on 9.
    const struct {
        const char* name;
        Variant reply;
        bool allowed;
        QString rows;
        const char* standsOn;
    } cases[] = {
        {"none visible", Visible(0, {}), false, QStringLiteral("ALL"), "9"},
        {"all visible", Visible(10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), true, QString(), "9"},
        {"no restriction", Visible(-1, {}), true, QString(), "9"},
        {"six hidden", Visible(3, {1, 2, 5, 9}), false,
         Key(3) + QLatin1Char(';') + Key(4) + QLatin1Char(';') + Key(6) + QLatin1Char(';') + Key(7) +
             QStringLiteral(";..."),
         "3"},
        {"two hidden", Visible(8, {1, 2, 3, 4, 5, 7, 8, 9}), false, Key(6) + QLatin1Char(';') + Key(10), "6"},
        {"count differs, every key listed", Visible(9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), false, QString(), "9"},
    };
    for (const auto& c : cases) {
        reply_ = c.reply;
        // Each case starts from row 9, and rows starts as "before", so the test sees both that the
        // output is rewritten and where the cursor is left.
        body_->SetRecNo(9);
        QString rows = QStringLiteral("before");
        EXPECT_EQ(base_->GetBaseLimitedRows(body_, QStringLiteral("D11"), rows), c.allowed) << c.name;
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(Current(), QString::fromLatin1(c.standsOn)) << c.name;
        // Controls must be enabled again after every outcome, refusals included.
        EXPECT_FALSE(body_->ControlsDisabled()) << c.name;
    }
    // None of these replies counts as an error worth logging.
    EXPECT_TRUE(Logged().isEmpty());
}

TEST_F(BaseRightsTest, TheRowsAreTiedToTheirOwnerByItsKey)
{
    // With -1 the answer is allowed either way, so only the arguments sent matter here.
    reply_ = Visible(-1, {});
    QString rows;
    base_->GetBaseLimitedRows(body_, QStringLiteral("D11"), rows);
    body_->SetRecNo(4);
    base_->GetBaseLimitedRows(body_, QStringLiteral("F11_"), rows);
    ASSERT_EQ(server_->calls.size(), 2);
    // "D11" is sent with a trailing underscore, while "F11_" goes out as given.
    EXPECT_EQ(VarToStr(server_->calls[0][0]), QStringLiteral("D11_"));
    // The head key TC001,TC002 is matched onto the D11_KEY columns, each qualified by FCSTD.
    EXPECT_EQ(VarToStr(server_->calls[0][1]), QStringLiteral("FCSTD.TD001 = '2023' and FCSTD.TD002 = '12'"));
    // The third argument is the body's row count, 10.
    EXPECT_EQ(VarToInt(server_->calls[0][2]), 10);
    // Rows nested in the body belong to the body's current row.
    EXPECT_EQ(VarToStr(server_->calls[1][0]), QStringLiteral("F11_"));
    EXPECT_EQ(VarToStr(server_->calls[1][1]),
              QStringLiteral("FCSTD.TE001 = '2023' and FCSTD.TE002 = '12' and FCSTD.TE005 = '4'"));

    // Nothing to check: no question to the server.
    ClientDataSet empty(base_.get());
    new dataset::StringField(&empty);
    empty.Fields().first()->SetFieldName(QStringLiteral("TD001"));
    empty.CreateDataSet();
    rows = QStringLiteral("before");
    // An empty dataset and a null one are both allowed, clear rows and cause no server call.
    EXPECT_TRUE(base_->GetBaseLimitedRows(&empty, QStringLiteral("D11"), rows));
    EXPECT_TRUE(base_->GetBaseLimitedRows(nullptr, QStringLiteral("D11"), rows));
    EXPECT_EQ(rows, QString());
    EXPECT_EQ(server_->calls.size(), 2);
}

TEST_F(BaseRightsTest, AKeyConditionQuotesTextsAndWritesNumbersAsTheyAre)
{
    ClientDataSet row;
    field<dataset::StringField>(&row, "NAME", 10);
    auto* number = new dataset::FloatField(&row);
    number->SetFieldName(QStringLiteral("QTY"));
    row.CreateDataSet();
    row.AppendRecord({QStringLiteral("O'Neil"), 7.5});
    // X.NAME is read as NAME, so a qualifier on a source column is dropped. T.B already carries a
    // table and is not qualified again. The quote in O'Neil is doubled while the float 7.5 stays
    // unquoted, and MISSING, which is no field of row, yields no term.
    EXPECT_EQ(TdmRadical::KeyCondition(row, QStringLiteral("X.NAME,QTY,MISSING"), QStringLiteral("T"),
                                       QStringLiteral("A,T.B,C")),
              QStringLiteral("T.A = 'O''Neil' and T.B = 7.5"));
    // More source columns than targets: the surplus gives no term; no table, no qualifier.
    EXPECT_EQ(TdmRadical::KeyCondition(row, QStringLiteral("NAME,QTY"), QString(), QStringLiteral("A")),
              QStringLiteral("A = 'O''Neil'"));
}

TEST_F(BaseRightsTest, FailuresAreLoggedAndNeverKeepTheUserFromTheRows)
{
    failure_ = QStringLiteral("rights server down");
    QString rows;
    // A thrown server error is logged with its text after the fixed message, and the user keeps
    // the rows: the result is true and rows is empty.
    EXPECT_TRUE(base_->GetBaseLimitedRows(body_, QStringLiteral("D11"), rows));
    EXPECT_EQ(rows, QString());
    EXPECT_TRUE(Logged().contains(QStringLiteral("BaseCD-876(对单身或子单身加基础数据权限时出错):rights server down")))
        << Logged().toStdString();

    // A reply that does not read as one: what was decided before stands.
    failure_.clear();
    // Two unreadable replies are each logged once. A count followed by text in place of the key
    // list yields false, and a bare string yields true; in both the cursor stays on the row set
    // before.
    reply_ = VarArrayOf({5, QStringLiteral("no keys")});
    body_->SetRecNo(2);
    EXPECT_FALSE(base_->GetBaseLimitedRows(body_, QStringLiteral("D11"), rows));
    reply_ = QStringLiteral("no reply");
    EXPECT_TRUE(base_->GetBaseLimitedRows(body_, QStringLiteral("D11"), rows));
    EXPECT_EQ(Logged().count(QStringLiteral("BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):")), 2)
        << Logged().toStdString();
    EXPECT_FALSE(body_->ControlsDisabled());
    EXPECT_EQ(Current(), QStringLiteral("2"));
}

// The head's events, with the window's answers scripted.
class BaseHeadEventsTest : public BaseTest {
protected:
    // Gives cdsMain four text columns, a float TC010, a Today value and the FormDouble owner
    // before CreateDataSet, so each test starts with an empty open head.
    BaseHeadEventsTest()
    {
        for (const char* name : {"TC001", "CREATOR", "MODIFIER", "FLAG"}) {
            auto* f = new dataset::StringField(base_->cdsMain);
            f->SetFieldName(QString::fromLatin1(name));
            f->SetSize(10);
        }
        auto* amount = new dataset::FloatField(base_->cdsMain);
        amount->SetFieldName(QStringLiteral("TC010"));
        base_->Today = QStringLiteral("20261208");
        brokers_.Owner = &form_;
        base_->cdsMain->CreateDataSet();
    }
    QString V(const char* name) const { return base_->cdsMain->FieldByName(QString::fromLatin1(name))->AsString(); }

    FormDouble form_;
};

TEST_F(BaseHeadEventsTest, ANewHeadIsStampedAndItsEmptyFieldsFilled)
{
    // Appending runs the head's new-record handling: empty text fields get an empty but non-null
    // string and the float gets 0.
    base_->cdsMain->Append();
    EXPECT_EQ(V("CREATOR"), QStringLiteral("DS"));
    EXPECT_EQ(V("FLAG"), QStringLiteral("-1"));
    EXPECT_EQ(V("TC001"), QString());
    EXPECT_FALSE(base_->cdsMain->FieldByName(QStringLiteral("TC001"))->IsNull());
    EXPECT_EQ(V("TC010"), QStringLiteral("0"));
}

TEST_F(BaseHeadEventsTest, TheWindowRefusingTheSaveKeepsTheRecordInEditing)
{
    base_->cdsMain->Append();
    base_->cdsMain->FieldByName(QStringLiteral("TC001"))->SetAsString(QStringLiteral("2023"));
    // A refusal from the window aborts Post with SilentAbort, which shows no dialog and keeps the
    // insert open. The same record posts once save is true.
    form_.save = false;
    EXPECT_THROW(base_->cdsMain->Post(), SilentAbort);
    EXPECT_EQ(base_->cdsMain->State(), dataset::DataSetState::Insert);
    EXPECT_EQ(form_.checked, QStringList{QStringLiteral("cdsMain")});
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
    form_.save = true;
    base_->cdsMain->Post();
    EXPECT_EQ(base_->cdsMain->State(), dataset::DataSetState::Browse);
    EXPECT_EQ(base_->cdsMain->RecordCount(), 1);
}

TEST_F(BaseHeadEventsTest, AnEditIsStampedOnlyWhenTheWindowModifiesTheDocument)
{
    // FLAG starts at 4 so each case shows whether Edit rewrote it; the Cancel after each Edit
    // restores the record for the next mode.
    base_->cdsMain->AppendRecord({QStringLiteral("2023"), QString(), QString(), QStringLiteral("4")});
    const struct {
        TEditMode mode;
        const char* modifier;
        const char* flag;
    } cases[] = {{TEditMode::Add, "", "4"}, {TEditMode::Browse, "", "4"}, {TEditMode::Modify, "DS", "-5"}};
    for (const auto& c : cases) {
        form_.mode = c.mode;
        base_->cdsMain->Edit();
        EXPECT_EQ(V("MODIFIER"), QString::fromLatin1(c.modifier)) << int(c.mode);
        EXPECT_EQ(V("FLAG"), QString::fromLatin1(c.flag)) << int(c.mode);
        base_->cdsMain->Cancel();
    }
}

TEST_F(BaseHeadEventsTest, TheWindowHearsOfEveryMoveAndItsFailuresStayThere)
{
    // The window's scroll hook runs on each Next. A failure it raises is kept from the caller, and
    // the move still completes.
    for (const char* key : {"1", "2", "3"})
        base_->cdsMain->AppendRecord({QString::fromLatin1(key)});
    base_->cdsMain->First();
    form_.scrolled.clear();
    base_->cdsMain->Next();
    EXPECT_EQ(form_.scrolled, QStringList{QStringLiteral("cdsMain")});
    form_.scrollFailure = QStringLiteral("status bar gone");
    EXPECT_NO_THROW(base_->cdsMain->Next());
    EXPECT_EQ(V("TC001"), QStringLiteral("3"));
    EXPECT_EQ(form_.scrolled.size(), 2);
}

} // namespace
