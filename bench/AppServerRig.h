#pragma once

#include "bench/CpuClock.h"
#include "platform/appserver/Storage.h"
#include "platform/appserver/StorageSettings.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/Delta.h"
#include "platform/transport/ObjectServer.h"
#include "platform/transport/SocketConnection.h"

#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

namespace qrv::bench {

// A fresh demo company on SQLite in a temporary folder, with "RAZIZ01A.Class1" creatable in this process.
class DemoAppServer {
public:
    DemoAppServer();
    // On other storage settings (PostgreSQL); the server classes stay those of any earlier rig.
    explicit DemoAppServer(const appserver::StorageSettings& settings);
    ~DemoAppServer();
    DemoAppServer(const DemoAppServer&) = delete;
    DemoAppServer& operator=(const DemoAppServer&) = delete;

    const std::shared_ptr<appserver::Storage>& GetStorage() const { return storage_; }
    std::unique_ptr<appserver::Database> OpenDemo() const;
    // The SQLite file of the demo company.
    QString DemoFile() const;

private:
    QTemporaryDir dir_;
    std::shared_ptr<appserver::Storage> storage_;
};

// Connects a remote data module (local or a proxy) to the demo company as the program does; raises
// qrv::Exception unless the server answers 0.
void ConnectDemo(const Variant& server);

// A document of the module as plain values, in the order of the tables' own columns.
struct Document {
    QVariantList head;
    std::vector<QVariantList> lines;
};
Document MakeDocument(const appserver::Schema& schema, const QString& year, const QString& period,
                      const QString& number, const QString& kind, int lines);
// `lines` lines of period 12 in as few documents of at most `perDocument` lines as hold them, numbered from 000001.
std::vector<Document> MakeDocuments(const appserver::Schema& schema, const QString& year, int lines, int perDocument);

// What a hand-written save does: one prepared INSERT per table, every value bound, one transaction.
void InsertDocuments(appserver::Database& db, const std::vector<Document>& documents);
// Removes the documents of one year (lines first, as the reference requires).
void DeleteYear(appserver::Database& db, const QString& year);

// The delta a client sends for new documents, on the provider's fields (pvdMain with qryBody nested).
dataset::Delta InsertDelta(const std::vector<dataset::FieldDesc>& fields, const appserver::Schema& schema,
                           const std::vector<Document>& documents);

// An ObjectServer on 127.0.0.1 and a free port, on a thread with its own event loop, as the daemon runs it.
class ServerThread {
public:
    ServerThread();
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;
    quint16 Port() const { return port_; }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<transport::ObjectServer> server_;
    quint16 port_ = 0;
};

// A client of a ServerThread over the socket, connected to the demo company; the connection lives with it.
struct SocketClient {
    std::shared_ptr<transport::SocketConnection> connection;
    Variant server;
};
SocketClient ConnectOverSocket(quint16 port);

// Runs a bench's body in a core application; a qrv::Exception is printed after the bench's name and fails it.
int RunMain(int argc, char** argv, const char* name, int (*run)(int argc, char** argv));

double Median(std::vector<double> values);
// The sizes given on the command line (every argument that is a positive number), else `fallback`.
std::vector<int> Sizes(int argc, char** argv, std::vector<int> fallback);
// The value below which the given share of the values lie (nearest rank).
double Percentile(std::vector<double> values, double share);

} // namespace qrv::bench
