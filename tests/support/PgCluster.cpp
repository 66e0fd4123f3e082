#include "tests/support/PgCluster.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace qrv::test {

namespace {

constexpr uid_t kNobody = 65534;

// The newest installed server version's binaries, or the folder named by QRV_PG_BIN.
QString FindBinaries()
{
    QStringList candidates;
    // QRV_PG_BIN, when set, is the only place looked at (so a run can also be made without a server).
    const QString fromEnv = qEnvironmentVariable("QRV_PG_BIN");
    if (!fromEnv.isEmpty())
        candidates << fromEnv;
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    if (fromEnv.isEmpty())
        for (const QString& v : std::as_const(names))
            candidates << versions.filePath(v + QStringLiteral("/bin"));
    for (const QString& c : std::as_const(candidates))
        if (QFile::exists(c + QStringLiteral("/initdb")) && QFile::exists(c + QStringLiteral("/postgres")))
            return c;
    return QString();
}

int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Starts a program with its output appended to `log`; as root it runs as "nobody". The server (and
// initdb) get SIGINT when this process ends, so no server outlives a crashed test program.
pid_t Spawn(QStringList args, const QString& log)
{
    QStringList argv{QStringLiteral("/usr/bin/setpriv")};
    if (::geteuid() == 0)
        argv << QStringLiteral("--reuid=%1").arg(kNobody) << QStringLiteral("--regid=%1").arg(kNobody)
             << QStringLiteral("--clear-groups");
    argv << QStringLiteral("--pdeathsig") << QStringLiteral("INT") << QStringLiteral("--") << args;
    // Everything the child needs is made before fork: after it only async-signal-safe calls are allowed.
    std::vector<QByteArray> storage;
    for (const QString& a : std::as_const(argv))
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> cargv;
    for (QByteArray& a : storage)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const QByteArray logName = QFile::encodeName(log);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(logName.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (in >= 0)
            ::dup2(in, 0);
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    return pid;
}

QString Tail(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray all = f.readAll();
    return QString::fromUtf8(all.right(2000));
}

} // namespace

PgCluster& PgCluster::Shared()
{
    static PgCluster cluster;
    return cluster;
}

bool PgCluster::Require()
{
    PgCluster& c = Shared();
    // The gtest macros return from the enclosing function, hence the lambdas; the skip or the fatal
    // failure still marks the running test, and gtest does not run a test body after either in SetUp.
    if (!c.Available()) {
        [&] { GTEST_SKIP() << c.WhyUnavailable().toStdString(); }();
        return false;
    }
    if (!c.Running()) {
        [&] { FAIL() << "PostgreSQL did not start: " << c.Error().toStdString(); }();
        return false;
    }
    return true;
}

PgCluster::PgCluster()
{
    bin_ = FindBinaries();
    if (bin_.isEmpty()) {
        unavailable_ = QStringLiteral("PostgreSQL server binaries not found (/usr/lib/postgresql/*/bin, QRV_PG_BIN)");
        return;
    }
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        unavailable_ = QStringLiteral("the Qt PostgreSQL driver QPSQL is not installed");
        return;
    }
    if (!QFile::exists(QStringLiteral("/usr/bin/setpriv"))) {
        unavailable_ = QStringLiteral("setpriv is missing; it is needed to run the server as another user");
        return;
    }
    start();
}

PgCluster::~PgCluster()
{
    stop();
}

QString PgCluster::NewDatabaseName()
{
    return QStringLiteral("qrv_t%1").arg(++databases_);
}

void PgCluster::start()
{
    // As root the folder must be reachable by "nobody", which a private TMPDIR may not be; /tmp always is.
    const QString base = ::geteuid() == 0 ? QStringLiteral("/tmp") : QDir::tempPath();
    dir_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/qrv-pg-XXXXXX"));
    if (!dir_->isValid()) {
        error_ = QStringLiteral("cannot create a temporary folder");
        return;
    }
    const QString root = dir_->path();
    if (::geteuid() == 0 && ::chown(QFile::encodeName(root).constData(), kNobody, kNobody) != 0) {
        error_ = QStringLiteral("cannot hand %1 over to nobody").arg(root);
        return;
    }
    const QString data = root + QStringLiteral("/data");
    const QString log = root + QStringLiteral("/server.log");

    const pid_t init = Spawn({bin_ + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"),
                              User(), QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
                              QStringLiteral("UTF8"), QStringLiteral("--no-locale"), QStringLiteral("-N")},
                             log);
    int status = 0;
    if (init <= 0 || ::waitpid(init, &status, 0) != init || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error_ = QStringLiteral("initdb failed:\n") + Tail(log);
        return;
    }
    // A port found free may be taken before the server binds it; then try another.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
        port_ = FreePort();
        pid_ = Spawn(
            {bin_ + QStringLiteral("/postgres"), QStringLiteral("-D"), data, QStringLiteral("-p"),
             QString::number(port_), QStringLiteral("-h"), Host(), QStringLiteral("-k"), root, QStringLiteral("-c"),
             QStringLiteral("fsync=off"), QStringLiteral("-c"), QStringLiteral("synchronous_commit=off"),
             QStringLiteral("-c"), QStringLiteral("full_page_writes=off"), QStringLiteral("-c"),
             QStringLiteral("shared_buffers=16MB"), QStringLiteral("-c"), QStringLiteral("max_connections=60")},
            log);
        if (pid_ > 0 && !waitUntilReady())
            stop();
    }
    if (pid_ <= 0 && error_.isEmpty())
        error_ = QStringLiteral("the server did not start:\n") + Tail(log);
}

bool PgCluster::waitUntilReady()
{
    const QString name = QStringLiteral("qrv-pg-probe");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ready = false;
    while (!ready && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0; // exited: most likely the port was taken
            return false;
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(Host());
            db.setPort(port_);
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(User());
            db.setConnectOptions(QStringLiteral("connect_timeout=2"));
            ready = db.open();
            if (ready) {
                // The server under test works as a role without superuser rights, as it must in use.
                QSqlQuery role(db);
                if (!role.exec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEDB").arg(ServerUser()))) {
                    error_ = QStringLiteral("cannot create the role %1: %2").arg(ServerUser(), role.lastError().text());
                    ready = false;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!error_.isEmpty())
            return false;
        if (!ready)
            QThread::msleep(100);
    }
    return ready;
}

void PgCluster::stop()
{
    if (pid_ <= 0)
        return;
    // Fast shutdown: clients are disconnected, the data folder is left consistent.
    ::kill(pid_, SIGINT);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        QThread::msleep(20);
    }
    pid_ = 0;
}

} // namespace qrv::test
