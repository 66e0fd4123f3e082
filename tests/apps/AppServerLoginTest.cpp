/*
 * Tests the application server's login and per-session rights on every storage backend, running
 * the real daemon as a child process. The fixture builds a fresh storage, then each test starts
 * the daemon on it through Start, or runs its password command through SetPassword, and talks to
 * it over the network. Rows reads a company's database directly through storage_, beside the
 * daemon, to check that a refused write left nothing behind. SetUp must run first: it fills
 * settings_ and arguments_, which both helpers pass on to every process they start.
 */
#include "platform/appserver/Database.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/UserDirectory.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/transport/Frame.h"
#include "platform/transport/TransportErrors.h"
#include "tests/apps/DaemonProcess.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TempDir.h"

#include <QTcpSocket>

#include <functional>

using namespace qrv;
using namespace qrv::appserver;
using namespace qrv::test;
using qrv::transport::ConnectionError;

namespace {

// Runs call and returns the Message of the Exception it throws, so tests can compare error texts
// with EXPECT_EQ; a call that succeeds yields the sentinel text, which then fails the comparison
// readably, and exceptions of other types pass through to the test.
QString ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

// The daemon on a fresh storage with a second company, ACME, where DS has rights and CW01 has none,
// and a disabled user OLD whose password is known.
template <class Backend> class AppServerLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a PostgreSQL cluster the fixture stays empty: storage_ remains null and
        // arguments_ empty, which the set-password test checks before it does anything.
        if (Backend::kKind == DbKind::PostgreSQL && !PgCluster::Require())
            return;
        settings_ = FreshSettings(Backend::kKind, dir_);
        arguments_ = StorageArguments(settings_, dir_);
        storage_ = std::make_unique<Storage>(settings_);
        // The storage must be initialised before a company can be created in it or its system
        // database written.
        storage_->Initialise();
        storage_->CreateCompany(QStringLiteral("ACME"), S("示例实业有限公司"), QStringLiteral("ACME"));
        std::unique_ptr<Database> system = storage_->OpenSystem();
        // Gives DS a rights row in ACME; CW01 gets none, which is why the rights test expects
        // NoRights for CW01 there.
        system
            ->Exec(QStringLiteral("INSERT INTO %1 (ME001, ME002, ME003, ME004, ME005) VALUES ('ACME', 'U', 'DS', "
                                  "'KTRV31', 'KTRV31,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY')")
                       .arg(system->Table(QStringLiteral("QRVME"))))
            .finish();
        // OLD is inserted with MA004 'Y' and only set to 'N' after its password is set, so it
        // keeps a known password and its refusal in the login test comes from that flag alone.
        system
            ->Exec(QStringLiteral("INSERT INTO %1 (MA001, MA002, MA003, MA004, MA005) VALUES ('OLD', ?, 'FIN', 'Y', "
                                  "'N')")
                       .arg(system->Table(QStringLiteral("QRVMA"))),
                   {S("离职员工")})
            .finish();
        UserDirectory(*system).SetPassword(QStringLiteral("OLD"), QStringLiteral("old-pass"));
        system
            ->Exec(QStringLiteral("UPDATE %1 SET MA004 = 'N' WHERE MA001 = 'OLD'")
                       .arg(system->Table(QStringLiteral("QRVMA"))))
            .finish();
    }

    // Starts the daemon on the fixture's storage, listening on port 0 so the system picks a free
    // port, which Port reports afterwards. EXPECT_TRUE is used because gtest's fatal assertions
    // need a void function; a daemon that never listened is still returned.
    std::unique_ptr<Daemon> Start()
    {
        auto daemon = std::make_unique<Daemon>(
            arguments_ + QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")}, dir_.Path());
        EXPECT_TRUE(daemon->WaitListening()) << daemon->Errors().toStdString();
        return daemon;
    }

    // Runs "qrv-appserver --set-password user" with `input` on its standard input.
    int SetPassword(const char* user, const QByteArray& input, QString& output)
    {
        Daemon command(arguments_ + QStringList{QStringLiteral("--set-password"), S(user)}, dir_.Path());
        command.Process().write(input);
        // Closing the write channel gives the command its end of input; the case with empty input
        // expects "no password on standard input", which depends on it.
        command.Process().closeWriteChannel();
        EXPECT_TRUE(command.WaitFinished());
        // Standard output and the error text are joined so callers can look for a message without
        // knowing which stream carries it.
        output = QString::fromLocal8Bit(command.Process().readAllStandardOutput()) + command.Errors();
        return command.Process().exitCode();
    }

    // Counts the rows of a table in one company's database, opened from storage_ rather than
    // through the daemon; Table turns the bare name into the name used in that database.
    int Rows(const char* company, const char* table)
    {
        std::unique_ptr<Database> db = storage_->OpenCompany(S(company));
        return db->SelectValue(QStringLiteral("SELECT count(*) FROM %1").arg(db->Table(S(table)))).toInt();
    }

    // The storage's directory, and the working directory of every daemon and command the fixture
    // starts.
    TempDir dir_;
    StorageSettings settings_;
    QStringList arguments_;
    std::unique_ptr<Storage> storage_;
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
// Each typed test runs once on SQLite and once on PostgreSQL; BackendName names the two instances.
TYPED_TEST_SUITE(AppServerLoginTest, Backends, BackendName);

} // namespace

TYPED_TEST(AppServerLoginTest, OnlyAValidLoginIsServedAndEveryFailureIsLoggedAndHungUp)
{
    std::unique_ptr<Daemon> daemon = this->Start();
    ASSERT_TRUE(daemon);
    const struct {
        const char* name;
        const char* user;
        QString password;
    } refused[] = {
        {"a wrong password", "DS", QStringLiteral("QRV-DEMO")},
        {"an unknown user", "NOBODY", kDemoPassword},
        {"a disabled user", "OLD", QStringLiteral("old-pass")},
        {"no login at all", "", QString()},
    };
    // All four causes yield the same message, naming only the address, so the reply does not tell
    // which part of the login was wrong.
    for (const auto& c : refused)
        EXPECT_EQ(ErrorOf([&] { daemon->Connect(QString(), c.user, c.password); }),
                  QStringLiteral("The application server at 127.0.0.1:%1 refused the connection: login refused")
                      .arg(daemon->Port()))
            << c.name;

    // A client that goes on after its refused greeting gets no answer but the refusal, and is hung up.
    QTcpSocket raw;
    raw.connectToHost(QStringLiteral("127.0.0.1"), daemon->Port());
    ASSERT_TRUE(raw.waitForConnected(kSafetyMs));
    using namespace qrv::transport;
    // The greeting and a Create request go out back to back, without waiting for an answer, so the
    // daemon already holds a request when it refuses the login.
    raw.write(WrapFrame(EncodeRequest(
        Request{1, CallKind::Hello, 0, {}, {}, {kProtocolVersion, QStringLiteral("CW01"), QStringLiteral("guess")}})));
    raw.write(WrapFrame(EncodeRequest(Request{2, CallKind::Create, 0, QStringLiteral("RAZIZ01A.Class1"), {}, {}})));
    QByteArray received;
    // Reads until the daemon hangs up or nothing arrives within kSafetyMs; the readAll after the
    // loop collects bytes that came with the disconnection.
    while (raw.state() == QAbstractSocket::ConnectedState && raw.waitForReadyRead(kSafetyMs))
        received += raw.readAll();
    received += raw.readAll();
    EXPECT_NE(raw.state(), QAbstractSocket::ConnectedState);
    FrameBuffer frames;
    frames.Append(received);
    // Exactly one frame must come back, the refusal of the greeting; a second frame would be an
    // answer to the Create request.
    const auto first = frames.Next();
    ASSERT_TRUE(first.has_value());
    const Reply reply = DecodeReply(*first);
    ASSERT_TRUE(reply.error.has_value());
    EXPECT_EQ(reply.error->message, QStringLiteral("login refused"));
    EXPECT_FALSE(frames.Next().has_value());

    // The right login is served and works as its user.
    const auto connection = daemon->Connect(QString(), "CW01");
    EXPECT_EQ(NameValueLines(OleCall(ConnectDemo(connection, "CW01"), QStringLiteral("SvrData")).toString())
                  .value(QStringLiteral("USER_GROUP")),
              QStringLiteral("FIN"));

    ASSERT_TRUE(daemon->Stop(SIGTERM));
    // Only lines mentioning login are kept; their order is that of the connections above, each
    // made and refused before the next, with the raw socket's CW01 attempt fifth.
    QStringList lines = daemon->Errors().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines = lines.filter(QStringLiteral("login"));
    const QStringList expected{
        QStringLiteral("qrv-appserver: failed login of user \"DS\" from 127.0.0.1"),
        QStringLiteral("qrv-appserver: failed login of user \"NOBODY\" from 127.0.0.1"),
        QStringLiteral("qrv-appserver: failed login of user \"OLD\" from 127.0.0.1"),
        QStringLiteral("qrv-appserver: failed login of user \"\" from 127.0.0.1"),
        QStringLiteral("qrv-appserver: failed login of user \"CW01\" from 127.0.0.1"),
        QStringLiteral("qrv-appserver: login of user \"CW01\" from 127.0.0.1"),
    };
    EXPECT_EQ(lines, expected);
}

TYPED_TEST(AppServerLoginTest, TheSetPasswordCommandChangesAUsersLogin)
{
    // Without PostgreSQL SetUp built nothing, so there is no storage whose passwords could be
    // changed.
    if (!this->storage_)
        return;
    QString output;
    // The password holds a space and non-ASCII text, sent in the local 8-bit encoding; the later
    // login without the newline shows the newline only ends the input.
    EXPECT_EQ(this->SetPassword("CW01", S("新的 secret\n").toLocal8Bit(), output), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QLatin1String("the password of CW01 is set"))) << output.toStdString();
    const struct {
        const char* user;
        QByteArray input;
        const char* error;
    } refused[] = {
        {"NOBODY", "x\n", "There is no user NOBODY"},
        {"DS", "\n", "The password of DS must not be empty"},
        {"DS", "", "no password on standard input"},
    };
    // Each refusal must exit nonzero and name its reason; an empty line and no input at all give
    // different messages.
    for (const auto& c : refused) {
        EXPECT_NE(this->SetPassword(c.user, c.input, output), 0) << c.error;
        EXPECT_TRUE(output.contains(QLatin1String(c.error))) << output.toStdString();
    }

    std::unique_ptr<Daemon> daemon = this->Start();
    ASSERT_TRUE(daemon);
    // CW01's old password is refused and the new one accepted, while DS, untouched by the refused
    // attempts, still logs in.
    EXPECT_THROW(daemon->Connect(QString(), "CW01"), ConnectionError);
    EXPECT_NO_THROW(daemon->Connect(QString(), "CW01", S("新的 secret")));
    EXPECT_NO_THROW(daemon->Connect(QString(), "DS"));
}

TYPED_TEST(AppServerLoginTest, ASessionWorksOnlyForItsUserInACompanyWhereItHasRights)
{
    std::unique_ptr<Daemon> daemon = this->Start();
    ASSERT_TRUE(daemon);
    // Calls the module's Connect with a user and a company and returns its result code, compared
    // below with RemoteDataModule's constants.
    const auto connect = [](const Variant& server, const char* user, const char* company) {
        return OleCall(server, QStringLiteral("Connect"), {ConnectArray("KTRV31", user, company, company)}).toInt();
    };
    // CW01 has no rights row in ACME, so it reads nothing there.
    const auto clerk = daemon->Connect(QString(), "CW01");
    const Variant clerkModule = clerk->CreateObject(QStringLiteral("RAZIZ01A.Class1"));
    EXPECT_EQ(connect(clerkModule, "CW01", "ACME"), RemoteDataModule::NoRights);
    // The refused Connect left the module unconnected, so reading through it throws.
    EXPECT_THROW(OleCall(clerkModule, QStringLiteral("AS_GetRecords"), {S("pvdMain"), -1, true, true}), Exception);
    // A session logged in as CW01 cannot connect its module as DS.
    EXPECT_EQ(connect(clerkModule, "DS", "DEMO"), RemoteDataModule::NotSessionUser);
    const Variant clerkLookup = clerk->CreateObject(QStringLiteral("F2WindowS.Class1"));
    EXPECT_EQ(ErrorOf([&] { OleCall(clerkLookup, QStringLiteral("GetSysInfo"), {S("ACME")}); }),
              S("The user CW01 has no rights in company ACME"));

    // DS works in DEMO; every later call naming ACME is refused, on any object of the session.
    const auto admin = daemon->Connect();
    const Variant module = ConnectDemo(admin);
    EXPECT_EQ(connect(admin->CreateObject(QStringLiteral("RAZIZ01A.Class1")), "DS", "ACME"),
              RemoteDataModule::NotSessionCompany);
    const Variant lookup = admin->CreateObject(QStringLiteral("F2WindowS.Class1"));
    // Counted before the refused calls, so the comparison after them shows the refused INSERT
    // wrote nothing.
    const int attachments = this->Rows("ACME", "ATTACH");
    const QString otherCompany = S("This session works in company DEMO; company ACME is refused");
    const struct {
        const char* name;
        const char* method;
        QVariantList args;
        QString error;
    } refused[] = {
        {"reading ACME", "SimpleSql", {S("ACME"), S("SELECT count(*) FROM $$FCSTC")}, otherCompany},
        {"writing ACME",
         "TransactionSql",
         {S("ACME"), S("INSERT INTO $$ATTACH (Parent, CompanyID, KeyValues, SeqNo) VALUES ('X', 'ACME', 'k', '0001')")},
         otherCompany},
        {"ACME's parameters", "GetSysInfo", {S("ACME")}, otherCompany},
        {"ACME's settings",
         "SetUserDefine",
         {S("ACME"), S("DS"), S("KTRV31"), S("InputSettings001/IsFocusPageOne"), S("True")},
         otherCompany},
        {"another user's settings",
         "SetUserDefine",
         {S("DEMO"), S("CW01"), S("KTRV31"), S("InputSettings001/IsFocusPageOne"), S("True")},
         S("This session works for user DS; user CW01 is refused")},
        {"the password hashes",
         "SimpleSql",
         {S("DEMO"), S("SELECT PW002 FROM QRVPW")},
         S("SQL text refused: the table QRVPW is not readable")},
    };
    // Every call goes through the lookup object, not the connected module, so the refusals hold
    // for the whole session. args is a mutable copy because c is const and OleCall can write
    // answers back into its arguments.
    for (const auto& c : refused) {
        QVariantList args = c.args;
        EXPECT_EQ(ErrorOf([&] { OleCall(lookup, S(c.method), args); }), c.error) << c.name;
    }
    // The schema-qualified name is tried only on PostgreSQL, where the expected refusal speaks of
    // a company's schema.
    if (TypeParam::kKind == DbKind::PostgreSQL) {
        EXPECT_EQ(
            ErrorOf([&] {
                OleCall(lookup, QStringLiteral("SimpleSql"), {S("DEMO"), S("SELECT count(*) FROM co_acme.FCSTC")});
            }),
            S("SQL text refused: a company's schema cannot be named"));
    }
    EXPECT_EQ(this->Rows("ACME", "ATTACH"), attachments);
    // The session's own company still answers, and its saved queries are its user's.
    EXPECT_GT(OleCall(lookup, QStringLiteral("SimpleSql"), {S("DEMO"), S("SELECT TA001 FROM $$FCSTA")}).toList().size(),
              0);
    // LoadTable is given CW01's name while the session works for DS, and is refused.
    EXPECT_EQ(ErrorOf([&] {
                  OleCall(module, QStringLiteral("LoadTable"), {VarArrayOf({S("CW01"), S("KTRV31")})});
              }),
              S("The saved queries of CW01 belong to that user; this session works for DS"));
}
