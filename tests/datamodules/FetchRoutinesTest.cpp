/*
 * Tests three fetching routines from KnlBase: FetchMoreOnDemand, GoToEnd and ReopenWithCondition.
 * They run on in-memory documents and on a demo server over SQLite. WatchedFetch sits between the
 * head and its memory provider, so a test can see, or make fail, every packet request that is not
 * the reset made at open. The fixture counts state changes through a data source to show when the
 * form's handler is unhooked during a fetch. Tests that must show an error box use a scoped
 * registry and a scripted dialog answer, and the logged alert is read back from the install's Log
 * folder.
 */
#include "datamodules/KnlBase.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/platform/appserver/DemoServerTest.h"
#include "tests/platform/appserver/DocumentClient.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/platform/dataset/DocumentFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TempDir.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;
using qrv::test::ConnectedServer;
using qrv::test::DemoServerTest;
using qrv::test::DocumentClient;
using qrv::test::OnSQLite;
using qrv::test::ScopedRegistry;
using qrv::test::ScopedScript;
using qrv::test::TempDir;

namespace {

// Stands in front of the memory provider to watch, or break, the fetches that follow the first packet.
class WatchedFetch : public Provider {
public:
    explicit WatchedFetch(MemoryProvider& inner) : inner_(inner) {}
    // Only a request that is not a reset counts, so the first packet at open passes without
    // OnFetch or the failure.
    Packet GetRecords(const RecordsRequest& request) override
    {
        if (!request.reset) {
            if (OnFetch)
                OnFetch();
            if (FailFetch)
                throw DatabaseError(QStringLiteral("Connection to the application server lost"));
        }
        return inner_.GetRecords(request);
    }
    ApplyResult ApplyUpdates(const Delta& delta, int maxErrors) override
    {
        return inner_.ApplyUpdates(delta, maxErrors);
    }
    QVariant DataRequest(const QVariant& data) override { return inner_.DataRequest(data); }
    int RowCount() override { return inner_.RowCount(); }

    std::function<void()> OnFetch;
    bool FailFetch = false;

private:
    // A reference to the provider in front of which it stands; that provider must outlive this
    // object.
    MemoryProvider& inner_;
};

// Seven documents, three to a packet, the head shown through a data source whose state changes are counted.
class FetchOnDemand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registering under pvdMain sends the head's packet requests through the watcher.
        docs.server.Add(QStringLiteral("pvdMain"), &watched);
        source.SetDataSet(docs.head);
        source.OnStateChange = [this](DataSource&) { ++stateChanges; };
        docs.head->Open();
        // The counter is cleared after Open so that only state changes after this point are
        // counted.
        stateChanges = 0;
    }

    Documents docs{7, 1, 3};
    // Members are built in declaration order, so docs and its provider exist before watched refers
    // to them.
    WatchedFetch watched{docs.provider};
    DataSource source;
    int stateChanges = 0;
};

// Reads today's knlBase-103 alert log from the folder, or returns "<no log>" if the file cannot be
// opened.
QString logLineOf(const QString& logFolder)
{
    QFile file(logFolder + QStringLiteral("Alert_knlBase-103_") +
               QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<no log>");
}

} // namespace

TEST_F(FetchOnDemand, AtTheEndOfTheRowsTheNextPacketComesWithControlsAndStateChangesQuiet)
{
    docs.head->Last();
    ASSERT_TRUE(docs.head->Eof());
    bool disabledDuring = false;
    bool handlerDuring = true;
    // The fetch callback takes note of whether controls were disabled and the handler unhooked
    // while the packet came in.
    watched.OnFetch = [&] {
        disabledDuring = docs.head->ControlsDisabled();
        handlerDuring = bool(source.OnStateChange);
    };

    FetchMoreOnDemand(*docs.head, &source);

    // One packet of three was added to the three rows fetched at open.
    EXPECT_EQ(docs.head->RecordCount(), 6);
    EXPECT_TRUE(disabledDuring);
    EXPECT_FALSE(handlerDuring);
    EXPECT_FALSE(docs.head->ControlsDisabled());
    EXPECT_EQ(stateChanges, 0);
    ASSERT_TRUE(bool(source.OnStateChange));
    // Once the handler is back, the Edit is counted.
    docs.head->Edit();
    EXPECT_EQ(stateChanges, 1) << "the form's handler is back";
}

// Off the last row, in Edit, nothing is fetched; at the end with a null source, a fetch still
// happens.
TEST_F(FetchOnDemand, NothingIsFetchedAwayFromTheEndOrOutsideBrowsing)
{
    int fetches = 0;
    watched.OnFetch = [&] { ++fetches; };
    FetchMoreOnDemand(*docs.head, &source);
    EXPECT_EQ(fetches, 0) << "not at the end";

    docs.head->Last();
    docs.head->Edit();
    FetchMoreOnDemand(*docs.head, &source);
    EXPECT_EQ(fetches, 0) << "in edit";
    docs.head->Cancel();

    docs.head->Last();
    FetchMoreOnDemand(*docs.head, nullptr);
    EXPECT_EQ(fetches, 1) << "a data source is not needed";
    EXPECT_EQ(docs.head->RecordCount(), 6);
}

TEST_F(FetchOnDemand, AFailedFetchRaisesWithControlsAndHandlerRestored)
{
    docs.head->Last();
    watched.FailFetch = true;

    // The error still comes through after the controls and the handler are put back, and the rows
    // fetched before stay.
    EXPECT_THROW(FetchMoreOnDemand(*docs.head, &source), DatabaseError);

    EXPECT_FALSE(docs.head->ControlsDisabled());
    EXPECT_TRUE(bool(source.OnStateChange));
    EXPECT_EQ(docs.head->RecordCount(), 3);
}

TEST_F(FetchOnDemand, GoToEndMovesToTheLastFetchedRowThenFetchesTheNextPacket)
{
    // Each GoToEnd call does one thing: first it moves to the last fetched row, then it fetches
    // one more packet without moving, then it moves again.
    docs.head->First();
    GoToEnd(*docs.head);
    EXPECT_EQ(docs.head->RecNo(), 3);
    EXPECT_EQ(docs.head->RecordCount(), 3) << "moving does not fetch";
    GoToEnd(*docs.head);
    EXPECT_EQ(docs.head->RecordCount(), 6);
    EXPECT_EQ(docs.head->RecNo(), 3) << "fetching does not move";
    GoToEnd(*docs.head);
    EXPECT_EQ(docs.head->RecNo(), 6);
}

TEST(ReopenWithCondition, HandsConditionAndOrderToTheProviderAllMeaningNone)
{
    struct Case {
        const char* condition;
        const char* sent;
        int rows;
    };
    // "All" in any letter case and the empty condition send an empty condition; anything else,
    // even "All " with a trailing space, is sent unchanged.
    const Case cases[] = {
        {"TC002 = '02'", "TC002 = '02'", 1},
        {"All", "", 3},
        {"aLL", "", 3},
        {"", "", 3},
        {"All ", "All ", 0}, // only the word itself means every row: the provider refuses this one
    };
    // A registry tied to a temporary install, so the error a failed reopen reports has an install
    // to log to.
    TempDir install;
    ScopedRegistry registry(install, qrv::test::InstallationKey(install.Path()));
    for (const Case& c : cases) {
        Documents docs(3, 1);
        docs.head->Open();
        ScopedScript script;
        // Only the refused case shows an error box, which is answered here.
        if (c.rows == 0)
            script.Answer(dialogs::mrOk);
        ReopenWithCondition(*docs.head, QString::fromUtf8(c.condition), QStringLiteral("TC002 desc"));
        EXPECT_EQ(docs.provider.LastDataRequest,
                  QVariant(VarArrayOf({QString::fromUtf8(c.sent), QStringLiteral("TC002 desc")})))
            << c.condition;
        EXPECT_EQ(docs.head->Active(), c.rows > 0) << c.condition << ": a failed reopen leaves it closed";
        EXPECT_EQ(docs.head->Active() ? docs.head->RecordCount() : 0, c.rows) << c.condition;
        EXPECT_EQ(script.Requests().size(), c.rows > 0 ? 0 : 1) << c.condition;
    }
}

namespace {

class ReopenOnDemoServer : public DemoServerTest<OnSQLite> {};

} // namespace

TEST_F(ReopenOnDemoServer, ReopensTheDocumentsOnTheServerWithTheConditionAndOrder)
{
    DocumentClient client(ConnectedServer());
    client.Open(QString());
    const int all = client.head->RecordCount();
    ASSERT_GT(all, 2);

    // An accepted condition that matches no row leaves the head open and empty.
    ReopenWithCondition(*client.head, QStringLiteral("1=2"), QString());
    EXPECT_TRUE(client.head->Active());
    EXPECT_EQ(client.head->RecordCount(), 0);

    ReopenWithCondition(*client.head, QStringLiteral("ALL"), QStringLiteral("TC002 desc"));
    EXPECT_EQ(client.head->RecordCount(), all);
    const QString first = client.Head("TC002");
    client.head->Last();
    // With TC002 in descending order, the first TC002 is not less than the last.
    EXPECT_GE(first, client.Head("TC002")) << "in the order given";
}

TEST_F(ReopenOnDemoServer, ARefusedConditionIsLoggedAndShownAndTheDataSetStaysClosed)
{
    TempDir install;
    ScopedRegistry registry(install, qrv::test::InstallationKey(install.Path()));
    DocumentClient client(ConnectedServer());
    client.Open(QString());
    ScopedScript script;
    script.Answer(dialogs::mrOk);

    // The server refuses a condition that holds a statement separator; the routine reports this
    // itself and does not throw.
    EXPECT_NO_THROW(ReopenWithCondition(*client.head, QStringLiteral("TC001 = '2026'; DROP TABLE FCSTC"), QString()));

    EXPECT_FALSE(client.head->Active());
    ASSERT_EQ(script.Requests().size(), 1);
    const dialogs::MessageBoxRequest& shown = script.Requests().front();
    EXPECT_EQ(shown.kind, dialogs::MessageKind::Error);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("statement separator"))) << shown.text.toStdString();
    const QString log = logLineOf(install.Path() + QStringLiteral("Log/"));
    // The alert log holds the text that was shown, after a "]".
    EXPECT_TRUE(log.contains(QStringLiteral("] ") + shown.text)) << log.toStdString();

    // The documents are still there for the next reopen.
    ReopenWithCondition(*client.head, QStringLiteral("All"), QString());
    EXPECT_GT(client.head->RecordCount(), 2);
}

TEST_F(ReopenOnDemoServer, GoToEndAndFetchOnDemandWalkTheServersPackets)
{
    // The head gets five rows to a packet.
    DocumentClient client(ConnectedServer(), 5);
    client.Open(QString());
    // Fetching on demand is turned off, so only the routines under test ask for more rows.
    client.head->SetFetchOnDemand(false);
    DataSource source;
    source.SetDataSet(client.head);
    ASSERT_EQ(client.head->RecordCount(), 5);

    GoToEnd(*client.head);
    EXPECT_EQ(client.head->RecNo(), 5);
    GoToEnd(*client.head);
    EXPECT_EQ(client.head->RecordCount(), 10);
    client.head->Last();
    FetchMoreOnDemand(*client.head, &source);
    EXPECT_EQ(client.head->RecordCount(), 15);
    // Fetches packet after packet until the server has no more rows.
    while (client.head->MoreRows()) {
        client.head->Last();
        FetchMoreOnDemand(*client.head, &source);
    }
    const int all = client.head->RecordCount();
    client.head->Last();
    FetchMoreOnDemand(*client.head, &source);
    // At the end of all rows, neither routine adds anything.
    GoToEnd(*client.head);
    EXPECT_EQ(client.head->RecordCount(), all) << "nothing more at the end";
    EXPECT_GT(all, 15);
}
