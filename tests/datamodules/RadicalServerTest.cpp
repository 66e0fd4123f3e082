/*
 * Exercises the root data module against the loopback server and the work centre. TdmDocument
 * records the order in which Connect calls OpenLookupConnection, AfterConnect and
 * OpenNestedDatasets, and ServerTest reads back what ApplyChanges stored through a fresh dataset
 * on the same provider. CheckTest drives CheckExists, CheckExistsFill and CheckNotExists on a
 * one-record dataset of currency codes, with the harness answering coded messages by type and
 * code. LookupFieldTest scripts the next lookup window to pick a row by its first column or to
 * cancel. It then changes company settings between calls to see which window, if any, each SetText
 * handler opens.
 */
#include "tests/datamodules/RadicalFixture.h"

#include "datamodules/SocketConnection.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/workcenter/LookupWindow.h"

#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace qrv;
using namespace qrv::test;
using dataset::ClientDataSet;
using dataset::Field;

namespace {

// Selects one head row that the tests open, edit and read back. The edit tests expect this
// document to be present on the server.
const char* kParentBalanceSheet2023 =
    "FCSTC.TC001 = '2023' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01' and FCSTC.TC004 = '1'";

// A data module of a head-body program: after connecting it opens its head and leaves the body to the
// root's opening of nested datasets, and writes down what it found at each step.
class TdmDocument : public TdmRadical {
public:
    using TdmRadical::TdmRadical;

    // Records the step before delegating, so the order test can see that the lookup connection is
    // opened before AfterConnect runs.
    void OpenLookupConnection() override
    {
        steps.append(QStringLiteral("lookup"));
        TdmRadical::OpenLookupConnection();
    }
    void AfterConnect() override
    {
        // Notes whether the lookup socket is already connected when AfterConnect runs. The order
        // test expects "lookup up".
        steps.append(QStringLiteral("after:") + QLatin1String(scLookUpData->Connected() ? "lookup up" : "lookup down"));
        // The head is created and opened only after connecting, since it reads from the server
        // through MIDAS. It is parented to the data module, which owns it.
        cdsMain = new ClientDataSet(this);
        cdsMain->setObjectName(QStringLiteral("cdsMain"));
        cdsMain->SetRemoteServer(MIDAS);
        cdsMain->SetProviderName(QStringLiteral("pvdMain"));
        // The request is a two-element array: the where condition and an empty second element.
        cdsMain->DataRequest(VarArrayOf({QString::fromUtf8(kParentBalanceSheet2023), QString()}));
        cdsMain->Open();
        // The body is only bound to the head's nested qryBody field and is not opened here. The
        // test expects it to be active after the nested step.
        cdsBody = new ClientDataSet(this);
        cdsBody->setObjectName(QStringLiteral("cdsBody"));
        cdsBody->SetDataSetField(qobject_cast<dataset::DataSetField*>(cdsMain->FieldByName(QStringLiteral("qryBody"))));
    }
    // Runs after AfterConnect, as the recorded order shows, so cdsBody is already bound when the
    // base opens nested datasets.
    void OpenNestedDatasets() override
    {
        steps.append(QStringLiteral("nested"));
        TdmRadical::OpenNestedDatasets();
    }

    // Step names in the order the overrides were called. The list stays empty when the login is
    // refused.
    QStringList steps;
    ClientDataSet* cdsMain = nullptr;
    ClientDataSet* cdsBody = nullptr;
};

class ServerTest : public RadicalTest {
protected:
    ServerTest()
    {
        // doc_ keeps a typed pointer for the tests, while document_ owns the module and deletes it
        // when the fixture ends. The document shares the fixture's logged-in broker.
        doc_ = new TdmDocument(nullptr);
        doc_->Brokers = &brokers_;
        document_.reset(doc_);
    }
    // A fresh dataset on the server's document provider, for reading back what was stored.
    QString Stored(const char* condition, const char* field)
    {
        // Reads the stored row afresh instead of the cached head, so the test sees what the server
        // holds. The dataset lives on the stack and is gone on return.
        ClientDataSet check(doc_);
        check.SetRemoteServer(doc_->MIDAS);
        check.SetProviderName(QStringLiteral("pvdMain"));
        check.DataRequest(VarArrayOf({QString::fromUtf8(condition), QString()}));
        check.Open();
        // Returns "(none)" when no row matches, so a missing row fails the comparison instead of
        // reading a field of an empty dataset.
        return check.IsEmpty() ? QStringLiteral("(none)") : check.FieldByName(QString::fromLatin1(field))->AsString();
    }

    TdmDocument* doc_ = nullptr;
    std::unique_ptr<TdmRadical> document_;
};

TEST_F(ServerTest, ConnectingLogsInReadsTheServerDataAndOpensInOrder)
{
    ASSERT_TRUE(doc_->Connect());
    EXPECT_TRUE(VarIsDispatch(doc_->AppServer));
    EXPECT_EQ(doc_->MIDAS->Address(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(doc_->MIDAS->Port(), 211);
    EXPECT_EQ(doc_->scLookUpData->Address(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(doc_->scLookUpData->Connected());
    // Logging in fills the broker's server values. The demo login's group comes back as ADMIN, and
    // M11_TABLE is set to something.
    EXPECT_EQ(brokers_.ServerValue(QStringLiteral("USER_GROUP")), QStringLiteral("ADMIN"));
    EXPECT_FALSE(brokers_.ServerValue(QStringLiteral("M11_TABLE")).isEmpty());
    // Connect calls the three overrides in this order, and each exactly once.
    EXPECT_EQ(doc_->steps,
              (QStringList{QStringLiteral("lookup"), QStringLiteral("after:lookup up"), QStringLiteral("nested")}));
    ASSERT_TRUE(doc_->cdsBody->Active());
    EXPECT_GT(doc_->cdsBody->RecordCount(), 0);
    // The data module's own datasets reach the server through MIDAS.
    doc_->cdsSaveCondition->Open();
    EXPECT_TRUE(doc_->cdsSaveCondition->Active());

    // Closing drops both the MIDAS connection and the lookup connection.
    doc_->CloseConnections();
    EXPECT_FALSE(doc_->MIDAS->Connected());
    EXPECT_FALSE(doc_->scLookUpData->Connected());
}

TEST_F(ServerTest, ALoginTheServerRefusesIsNotAConnection)
{
    // An unknown program ID makes the server refuse the login. ServerData set beforehand must
    // survive untouched, and none of the overrides runs.
    brokers_.ProgramID = QStringLiteral("NOSUCH");
    brokers_.ServerData = QStringList{QStringLiteral("USER_GROUP=before")};
    EXPECT_FALSE(doc_->Connect());
    EXPECT_EQ(brokers_.ServerData, QStringList{QStringLiteral("USER_GROUP=before")});
    EXPECT_TRUE(doc_->steps.isEmpty());
}

TEST_F(ServerTest, AnUnreachableServerFailsTheConnectWithTheSocketsError)
{
    // Rewriting the client configuration after the fixture was built still changes the target, so
    // the configuration is read when Connect runs.
    dir_.Write(QStringLiteral("client/CadrelleC.ini"), "[Server Information]\nComputerName=127.0.0.9\nServerPort=1\n");
    // The socket error is raised as an Exception rather than returned as false, and no AppServer
    // dispatch is left behind.
    EXPECT_THROW(doc_->Connect(), Exception);
    EXPECT_FALSE(VarIsDispatch(doc_->AppServer));
}

// A dispatch object with no members of its own. It serves as an AppServer that cannot answer the
// date request.
class NoWhatis : public DispatchObject {};

TEST_F(ServerTest, TodayIsTheServersDateOrTheLocalOneWhenItCannotTell)
{
    // Before connecting, ReadToday leaves Today as it was rather than clearing it.
    doc_->Today = QStringLiteral("unchanged");
    doc_->ReadToday();
    EXPECT_EQ(doc_->Today, QStringLiteral("unchanged"));
    ASSERT_TRUE(doc_->Connect());
    doc_->ReadToday();
    // On the loopback server, the test expects the server's date to equal the local one in
    // yyyyMMdd form.
    const QString local = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    EXPECT_EQ(doc_->Today, local);
    // With an AppServer that offers no date, ReadToday falls back to the local date, so Today is
    // filled again after being cleared.
    doc_->AppServer = VarFromDispatch(std::make_shared<NoWhatis>());
    doc_->Today.clear();
    doc_->ReadToday();
    EXPECT_EQ(doc_->Today, local);
}

TEST_F(ServerTest, ApplyingStoresANewDocumentWithItsFlagCountedFromOne)
{
    ASSERT_TRUE(doc_->Connect());
    // Copies the logged-in group into the broker so the stamp can write it as USR_GROUP.
    brokers_.UserGroup = brokers_.ServerValue(QStringLiteral("USER_GROUP"));
    doc_->ReadToday();
    ClientDataSet& head = *doc_->cdsMain;
    head.Append();
    // TC001 to TC004 form the key used in the read-back condition below. 2026/12/01/2 differs from
    // the existing document's key, so the row is new.
    const std::pair<const char*, const char*> values[] = {{"TC001", "2026"}, {"TC002", "12"},  {"TC003", "01"},
                                                          {"TC004", "2"},    {"TC005", "RMB"}, {"TC007", "2"},
                                                          {"TC009", "1"}};
    for (const auto& [name, value] : values)
        head.FieldByName(QString::fromLatin1(name))->SetAsString(QString::fromLatin1(value));
    // The statement tables have no COMPANY column; the stamp skips it.
    doc_->StampAudit(head);
    // A newly appended row is stamped with FLAG -1. The stored value after the apply is 1.
    EXPECT_EQ(head.FieldByName(QStringLiteral("FLAG"))->AsString().toDouble(), -1);
    ASSERT_TRUE(doc_->ApplyChanges(head));
    // A successful apply leaves no pending changes in the head.
    EXPECT_EQ(head.ChangeCount(), 0);

    const char* created = "FCSTC.TC001 = '2026' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01' and FCSTC.TC004 = '2'";
    // The stored row carries the flag counted by the server, the creator, the group and a creation
    // date that begins with Today.
    EXPECT_EQ(Stored(created, "FLAG").toDouble(), 1);
    EXPECT_EQ(Stored(created, "CREATOR"), QStringLiteral("DS"));
    EXPECT_EQ(Stored(created, "USR_GROUP"), QStringLiteral("ADMIN"));
    EXPECT_TRUE(Stored(created, "CREATE_DATE").startsWith(doc_->Today));
}

TEST_F(ServerTest, ApplyingAnEditCountsHeadAndBodyFlagsOnTogether)
{
    ASSERT_TRUE(doc_->Connect());
    doc_->ReadToday();
    ClientDataSet& head = *doc_->cdsMain;
    ClientDataSet& body = *doc_->cdsBody;
    // Flags are read before editing. The apply must raise head and body by one each; for example,
    // a head FLAG of 3 is stored as 4.
    const double headFlag = head.FieldByName(QStringLiteral("FLAG"))->AsFloat();
    head.Edit();
    doc_->StampAudit(head);
    head.FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("已复核"));
    // The last body line's TD005 is kept, to find the same line after reading back.
    body.Last();
    const QString lastLine = body.FieldByName(QStringLiteral("TD005"))->AsString();
    const double bodyFlag = body.FieldByName(QStringLiteral("FLAG"))->AsFloat();
    body.Edit();
    doc_->StampAudit(body);
    body.FieldByName(QStringLiteral("TD007"))->SetAsFloat(42);
    // The body is posted but the head is left in edit. The test relies on ApplyChanges of the head
    // sending the nested body change with it.
    body.Post();
    ASSERT_TRUE(doc_->ApplyChanges(head));

    EXPECT_EQ(Stored(kParentBalanceSheet2023, "FLAG").toDouble(), headFlag + 1);
    EXPECT_EQ(Stored(kParentBalanceSheet2023, "MODIFIER"), QStringLiteral("DS"));
    // Reopens the document and binds a fresh nested dataset to its qryBody, the same way
    // AfterConnect does, to read the stored body line.
    ClientDataSet check(doc_);
    check.SetRemoteServer(doc_->MIDAS);
    check.SetProviderName(QStringLiteral("pvdMain"));
    check.DataRequest(VarArrayOf({QString::fromUtf8(kParentBalanceSheet2023), QString()}));
    check.Open();
    ClientDataSet lines(doc_);
    lines.SetDataSetField(qobject_cast<dataset::DataSetField*>(check.FieldByName(QStringLiteral("qryBody"))));
    lines.Open();
    ASSERT_TRUE(lines.Locate(QStringLiteral("TD005"), lastLine));
    EXPECT_EQ(lines.FieldByName(QStringLiteral("FLAG"))->AsFloat(), bodyFlag + 1);
    EXPECT_EQ(lines.FieldByName(QStringLiteral("TD007"))->AsFloat(), 42);
}

TEST_F(ServerTest, ARowTheServerRefusesFailsTheApply)
{
    ASSERT_TRUE(doc_->Connect());
    ClientDataSet& head = *doc_->cdsMain;
    head.Edit();
    // A currency the server refuses makes ApplyChanges answer false rather than throw, and the
    // stored TC005 stays RMB.
    head.FieldByName(QStringLiteral("TC005"))->SetAsString(QStringLiteral("XXX"));
    EXPECT_FALSE(doc_->ApplyChanges(head));
    EXPECT_EQ(Stored(kParentBalanceSheet2023, "TC005"), QStringLiteral("RMB"));
}

TEST_F(ServerTest, AFailingApplyIsLoggedAndRaised)
{
    // The fixture's own dataset has no provider, so applying it fails. The failure is thrown and
    // also written to a dated alert log under client/Log.
    Declare<dataset::StringField>(QStringLiteral("CODE"), 4);
    Append();
    F("CODE")->SetAsString(QStringLiteral("A"));
    try {
        dm_->ApplyChanges(*cds_);
        FAIL() << "a dataset without a provider was applied";
    } catch (const Exception& e) {
        // The log name carries today's date in yyyyMMdd form. The file's text must end with the
        // exception's message.
        const QString log = dir_.FilePath(QStringLiteral("client/Log/Alert_Class knlRadical-311_%1.log")
                                              .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
        EXPECT_TRUE(QString::fromUtf8(file.readAll()).trimmed().endsWith(e.Message())) << e.Message().toStdString();
    }
}

// Reference checks through the work centre's validator, on the demo company's currencies.
class CheckTest : public RadicalTest {
protected:
    CheckTest()
    {
        // CODE's display label is what replaces %s in the coded messages, which ExpectedText
        // mirrors.
        Declare<dataset::StringField>(QStringLiteral("CODE"), 4)->SetDisplayLabel(QStringLiteral("币种"));
        Declare<dataset::StringField>(QStringLiteral("NAME"), 20);
        Declare<dataset::StringField>(QStringLiteral("OTHER"), 20);
        Append();
    }
    void Code(const char* code) const
    {
        Field* field = cds_->FieldByName(QStringLiteral("CODE"));
        field->SetAsString(QString::fromLatin1(code));
    }
    QString ExpectedText(const char* type, const char* code)
    {
        return Catalogue(type, code).replace(QStringLiteral("%s"), QStringLiteral("币种"));
    }
};

TEST_F(CheckTest, AnExistingCodeAnswersTrueWithTheValidatorsResult)
{
    Code("RMB");
    Variant result;
    // CMSMF is the table asked and E the error kind. result receives an array whose first element
    // is the validator's answer for the code.
    EXPECT_TRUE(dm_->CheckExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E"), result));
    EXPECT_EQ(VarToStr(VarArrayGet(result, 0)), QStringLiteral("人民币"));
    // Values that are blank stand for the field's own text; others are asked for as given.
    EXPECT_TRUE(
        dm_->CheckExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E"), result, QStringLiteral("  ")));
    EXPECT_TRUE(
        dm_->CheckExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E"), result, QStringLiteral("USD")));
    EXPECT_EQ(VarToStr(VarArrayGet(result, 0)), QStringLiteral("美元"));
    // An empty code answers true and shows no message.
    Code("");
    EXPECT_TRUE(dm_->CheckExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E"), result));
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
}

TEST_F(CheckTest, AMissingCodeIsRefusedWarnedOrAnsweredByTheErrorKind)
{
    Code("XXX");
    Variant result;
    // The harness answers the next message of this type and code. With the error kind, the check
    // still aborts with SilentAbort after the message is shown.
    harness_.AnswerMessage(QStringLiteral("E"), QStringLiteral("000001"), dialogs::mrOk);
    EXPECT_THROW(dm_->CheckExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E"), result), SilentAbort);
    EXPECT_EQ(LastMessage(), ExpectedText("E", "000001"));

    // A warning answered OK goes on, and still tells that the code is not there.
    harness_.AnswerMessage(QStringLiteral("W"), QStringLiteral("000004"), dialogs::mrOk);
    EXPECT_FALSE(dm_->CheckExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("W"), result));
    EXPECT_EQ(LastMessage(), ExpectedText("W", "000004"));
    harness_.AnswerMessage(QStringLiteral("W"), QStringLiteral("000004"), dialogs::mrCancel);
    // Cancel on the warning aborts instead of going on.
    EXPECT_THROW(dm_->CheckExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("W"), result), SilentAbort);

    // Kind N answers false for a missing code and shows no message, as the unchanged request count
    // proves.
    const int shown = int(harness_.Dialogs().Requests().size());
    EXPECT_FALSE(dm_->CheckExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("N"), result));
    EXPECT_EQ(harness_.Dialogs().Requests().size(), shown);
}

TEST_F(CheckTest, FillingCopiesTheAnswerIntoTheTargetsOrClearsThem)
{
    Code("USD");
    // NAME takes the first element of the validator's answer.
    EXPECT_TRUE(dm_->CheckExistsFill(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E"), QStringLiteral("NAME")));
    EXPECT_EQ(F("NAME")->AsString(), QStringLiteral("美元"));
    F("OTHER")->SetAsString(QStringLiteral("x"));
    Code("");
    // With an empty code, every listed target that exists is cleared. A name with no field, like
    // MISSING, is passed over without an error.
    EXPECT_TRUE(dm_->CheckExistsFill(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E"),
                                     QStringLiteral("NAME,OTHER,MISSING")));
    EXPECT_TRUE(F("NAME")->IsNull());
    EXPECT_TRUE(F("OTHER")->IsNull());
    // A refused code fills nothing.
    Code("XXX");
    F("NAME")->SetAsString(QStringLiteral("kept"));
    // Kind N refuses XXX silently with false, and NAME keeps its value.
    EXPECT_FALSE(
        dm_->CheckExistsFill(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("N"), QStringLiteral("NAME")));
    EXPECT_EQ(F("NAME")->AsString(), QStringLiteral("kept"));
    // Outside an edit nothing is filled.
    Code("RMB");
    // After Post the dataset is no longer in edit, so the fill is skipped even though the check
    // still answers true.
    cds_->Post();
    EXPECT_TRUE(dm_->CheckExistsFill(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E"), QStringLiteral("NAME")));
    EXPECT_EQ(F("NAME")->AsString(), QStringLiteral("kept"));
}

TEST_F(CheckTest, ADuplicateKeyIsRefusedOrWarned)
{
    Code("XXX");
    // CheckNotExists answers true when the code is absent.
    EXPECT_TRUE(dm_->CheckNotExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E")));
    Code("RMB");
    harness_.AnswerMessage(QStringLiteral("E"), QStringLiteral("000002"), dialogs::mrOk);
    // A present code with the error kind shows message 000002 and aborts. The warning kind shows
    // 000005 and answers false on OK or aborts on Cancel.
    EXPECT_THROW(dm_->CheckNotExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E")), SilentAbort);
    EXPECT_EQ(LastMessage(), ExpectedText("E", "000002"));
    harness_.AnswerMessage(QStringLiteral("W"), QStringLiteral("000005"), dialogs::mrOk);
    EXPECT_FALSE(dm_->CheckNotExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("W")));
    harness_.AnswerMessage(QStringLiteral("W"), QStringLiteral("000005"), dialogs::mrCancel);
    EXPECT_THROW(dm_->CheckNotExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("W")), SilentAbort);
    // The key may name other fields: their texts are what is looked for.
    F("OTHER")->SetAsString(QStringLiteral("XXX"));
    // With OTHER named as the key, its text XXX is looked for instead of CODE's RMB, so no
    // duplicate is found.
    EXPECT_TRUE(dm_->CheckNotExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E"), QStringLiteral("OTHER")));
    // Outside an edit there is nothing to check.
    cds_->Post();
    EXPECT_TRUE(dm_->CheckNotExists(*F("CODE"), QStringLiteral("CMSMF"), QStringLiteral("E")));
}

// Code fields resolved through the real lookup window.
class LookupFieldTest : public RadicalTest {
protected:
    LookupFieldTest()
    {
        // CODE is wide enough for customer, supplier, account and item codes. MODE holds one
        // character for the bar-code mode.
        Declare<dataset::StringField>(QStringLiteral("CODE"), 20);
        Declare<dataset::StringField>(QStringLiteral("MODE"), 1);
        Append();
    }
    // The next lookup window must carry that title; it picks the row holding code, or is cancelled for none.
    void ExpectLookup(const QString& title, const QString& code = QString())
    {
        // The handler receives the next modal window. A window of another kind is a test failure,
        // answered with cancel.
        harness_.Dialogs().AnswerWindow([title, code](dialogs::ModalWindow& modal) {
            auto* window = dynamic_cast<workcenter::LookupWindow*>(&modal);
            if (!window) {
                ADD_FAILURE() << "expected a lookup window, got " << modal.WindowName().toStdString();
                return int(dialogs::mrCancel);
            }
            EXPECT_EQ(window->windowTitle(), title);
            if (code.isEmpty())
                return int(dialogs::mrCancel);
            // The filter is cleared so every row is listed, and the window is shown so the key
            // click reaches the grid.
            window->FilterEdit()->clear();
            window->show();
            QTableView* grid = window->Grid();
            const QAbstractItemModel* model = grid->model();
            // Rows are matched on the first column only. The Return key on the chosen row is what
            // accepts the window, and its result is mapped to mrOk or mrCancel.
            for (int row = 0; row < model->rowCount(); ++row)
                if (model->index(row, 0).data().toString() == code) {
                    grid->setCurrentIndex(model->index(row, 0));
                    QTest::keyClick(grid, Qt::Key_Return);
                    window->hide();
                    return window->result() == QDialog::Accepted ? int(dialogs::mrOk) : int(dialogs::mrCancel);
                }
            // A missing row fails the test and cancels the window.
            ADD_FAILURE() << "no row " << code.toStdString();
            return int(dialogs::mrCancel);
        });
    }
    void Sys(const char* name, const char* value)
    {
        brokers_.SetSysValue(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    QString Code() const { return cds_->FieldByName(QStringLiteral("CODE"))->AsString(); }
    // Counts every window the harness was asked to show, lookup windows included.
    int Windows() { return int(harness_.Dialogs().WindowNames().size()); }
};

TEST_F(LookupFieldTest, CustomersAreKeptOrLookedUpByCodeOrName)
{
    // With SYS054 at 1, the typed text is kept and no window opens.
    Sys("SYS054", "1");
    dm_->CustomerFieldSetText(*F("CODE"), QStringLiteral("华东"));
    EXPECT_EQ(Code(), QStringLiteral("华东"));
    EXPECT_EQ(Windows(), 0);

    // Setting 2 opens the lookup whose title ends in （简称）, and setting 0 opens the plain one. Each
    // picks the given row.
    Sys("SYS054", "2");
    ExpectLookup(QStringLiteral("客户信息查询（简称）"), QStringLiteral("C002"));
    dm_->CustomerFieldSetText(*F("CODE"), QStringLiteral("港联"));
    EXPECT_EQ(Code(), QStringLiteral("C002"));

    Sys("SYS054", "0");
    ExpectLookup(QStringLiteral("客户信息查询"), QStringLiteral("C001"));
    dm_->CustomerFieldSetText(*F("CODE"), QStringLiteral("C0"));
    EXPECT_EQ(Code(), QStringLiteral("C001"));

    // Nothing picked: the typed text stays.
    ExpectLookup(QStringLiteral("客户信息查询"));
    dm_->CustomerFieldSetText(*F("CODE"), QStringLiteral("C9"));
    EXPECT_EQ(Code(), QStringLiteral("C9"));

    // An empty text clears the code without a window. That makes three windows in all: the pick
    // under setting 2, the pick under setting 0, and the cancelled one.
    dm_->CustomerFieldSetText(*F("CODE"), QString());
    EXPECT_EQ(Code(), QString());
    EXPECT_EQ(Windows(), 3);
}

TEST_F(LookupFieldTest, SuppliersAndAccountsTakeTheCallersKindOrTheNextOne)
{
    Sys("SYS055", "2");
    ExpectLookup(QStringLiteral("供应商信息查询（简称）"), QStringLiteral("S002"));
    dm_->ProviderFieldSetText(*F("CODE"), QStringLiteral("精工"));
    EXPECT_EQ(Code(), QStringLiteral("S002"));
    // With SYS055 empty, the caller's kind argument decides which supplier lookup opens.
    Sys("SYS055", "");
    ExpectLookup(QStringLiteral("供应商信息查询"), QStringLiteral("S001"));
    dm_->ProviderFieldSetText(*F("CODE"), QStringLiteral("S"), QStringLiteral("61"));
    EXPECT_EQ(Code(), QStringLiteral("S001"));

    // SYS056 empty and 2 each open an account lookup, the second with a name title and an extra
    // argument array. Setting 1 keeps the text as typed.
    Sys("SYS056", "");
    ExpectLookup(QStringLiteral("会计科目查询"), QStringLiteral("1002"));
    dm_->CostFieldSetText(*F("CODE"), QStringLiteral("10"));
    EXPECT_EQ(Code(), QStringLiteral("1002"));
    Sys("SYS056", "2");
    ExpectLookup(QStringLiteral("会计科目查询（名称）"), QStringLiteral("1001"));
    dm_->CostFieldSetText(*F("CODE"), QStringLiteral("现金"), VarArrayOf({QStringLiteral("现金")}));
    EXPECT_EQ(Code(), QStringLiteral("1001"));
    Sys("SYS056", "1");
    dm_->CostFieldSetText(*F("CODE"), QStringLiteral("9999"));
    EXPECT_EQ(Code(), QStringLiteral("9999"));
}

// A data module whose documents carry a bar-code mode.
class TdmBarCodes : public TdmRadical {
public:
    using TdmRadical::TdmRadical;
    // Points at the fixture's MODE field. The override hands it to the base when it resolves bar
    // codes.
    Field* Mode = nullptr;

protected:
    Field* BarCodeModeField() const override { return Mode; }
};

TEST_F(LookupFieldTest, BarCodesFollowTheModeFieldThenTheCompanySetting)
{
    // SYS053 at 1 keeps the bar code. At 2 it is looked up in the bar-code item lookup, and at 3
    // in the plain item lookup.
    Sys("SYS053", "1");
    dm_->BarCodeFieldSetText(*F("CODE"), QStringLiteral("6901234500017"));
    EXPECT_EQ(Code(), QStringLiteral("6901234500017"));
    Sys("SYS053", "2");
    ExpectLookup(QStringLiteral("品号信息查询（条码）"), QStringLiteral("EL-1002"));
    dm_->BarCodeFieldSetText(*F("CODE"), QStringLiteral("6901234500024"));
    EXPECT_EQ(Code(), QStringLiteral("EL-1002"));
    Sys("SYS053", "3");
    ExpectLookup(QStringLiteral("品号信息查询"), QStringLiteral("EL-1001"));
    dm_->BarCodeFieldSetText(*F("CODE"), QStringLiteral("EL"));
    EXPECT_EQ(Code(), QStringLiteral("EL-1001"));
    // Any other setting leaves the field as it was.
    Sys("SYS053", "");
    dm_->BarCodeFieldSetText(*F("CODE"), QStringLiteral("whatever"));
    EXPECT_EQ(Code(), QStringLiteral("EL-1001"));
    dm_->BarCodeFieldSetText(*F("CODE"), QString());
    // An empty text leaves the field null, not an empty string.
    EXPECT_TRUE(F("CODE")->IsNull());

    // A second module on the same broker, whose mode field is the fixture's MODE.
    TdmBarCodes barCodes;
    barCodes.Brokers = &brokers_;
    Field* modeField = F("MODE");
    barCodes.Mode = modeField;
    // Mode 2 sends the text to the bar-code table lookup first.
    modeField->SetAsString(QStringLiteral("2"));
    // The bar-code table first; a pick there ends it.
    ExpectLookup(QStringLiteral("品号条码查询"), QStringLiteral("EL-1001"));
    barCodes.BarCodeFieldSetText(*F("CODE"), QStringLiteral("EL1001-CN"));
    EXPECT_EQ(Code(), QStringLiteral("EL-1001"));
    // Nothing picked there: the company setting decides.
    modeField->SetAsString(QStringLiteral("2"));
    // SYS053 at 1 keeps the text, which is what the field shows after the cancelled pick.
    Sys("SYS053", "1");
    ExpectLookup(QStringLiteral("品号条码查询"));
    barCodes.BarCodeFieldSetText(*F("CODE"), QStringLiteral("6901"));
    EXPECT_EQ(Code(), QStringLiteral("6901"));
}

} // namespace
