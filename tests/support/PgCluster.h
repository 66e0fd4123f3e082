#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <sys/types.h>

namespace qrv::test {

// A private PostgreSQL server for the tests of one program: a cluster made with initdb in a temporary
// folder and started on a free loopback port the first time a test asks for it, stopped and removed
// when the program ends. PostgreSQL refuses to run as root, so as root the server runs as "nobody"
// (setpriv, with the folder handed over to that user); either way it dies with the test program.
// Tests connect over TCP to 127.0.0.1 without a password: as the superuser "qrv" to look behind the
// server's back, and the server under test as "qrv_server", which may create databases and nothing more.
//
// In a test: `if (!PgCluster::Require()) return;` skips when the server binaries are missing and fails
// when they are there but the server does not start. The binaries are those of the newest version under
// /usr/lib/postgresql, or of the folder QRV_PG_BIN names.
class PgCluster {
public:
    static PgCluster& Shared();
    // Skips the running test, or fails it fatally, as described above; true when the server is up. Call it
    // in the test body or SetUp, and return at once on false.
    static bool Require();

    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Binaries and driver present.
    bool Available() const { return unavailable_.isEmpty(); }
    const QString& WhyUnavailable() const { return unavailable_; }
    bool Running() const { return pid_ > 0; }
    // Why the server did not start, with the tail of its log.
    const QString& Error() const { return error_; }

    QString Host() const { return QStringLiteral("127.0.0.1"); }
    int Port() const { return port_; }
    QString User() const { return QStringLiteral("qrv"); }
    QString ServerUser() const { return QStringLiteral("qrv_server"); }
    // A database name that no other test of this program has been given (not created).
    QString NewDatabaseName();

private:
    PgCluster();
    void start();
    bool waitUntilReady();
    void stop();

    QString bin_;
    QString unavailable_;
    QString error_;
    std::unique_ptr<QTemporaryDir> dir_;
    pid_t pid_ = 0;
    int port_ = 0;
    int databases_ = 0;
};

} // namespace qrv::test
