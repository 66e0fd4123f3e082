#pragma once

#include "platform/automation/AutomationObject.h"
#include "platform/transport/Frame.h"

#include <QHash>
#include <QObject>

#include <atomic>
#include <memory>

class QTcpSocket;
class QTimer;

namespace qrv {
class SessionContext;
}

namespace qrv::transport {

struct ServerOptions;
class SessionWatch;

// One client's connection on the server: reads its requests, runs them against the objects
// this client created and answers. Lives on its own thread; ends that thread when the client
// goes or misbehaves, and releases the client's objects there.
class ServerSession : public QObject {
    Q_OBJECT
public:
    ServerSession(qintptr descriptor, std::shared_ptr<const ServerOptions> options,
                  std::shared_ptr<std::atomic<int>> liveSessions, std::shared_ptr<SessionWatch> watch);
    ~ServerSession() override;

    void Start();

private:
    void onReadyRead();
    void onBytesWritten();
    // Ends the session with a line in the server's log saying why.
    void drop(const QString& why);
    QTimer* makeTimer(int milliseconds, const QString& why);
    Reply handle(const Request& request);
    Variant create(const QString& progId);
    Dispatch object(quint64 objectId) const;
    void sendReply(Reply reply);
    void end();

    qintptr descriptor_;
    std::shared_ptr<const ServerOptions> options_;
    std::shared_ptr<std::atomic<int>> liveSessions_;
    std::shared_ptr<SessionWatch> watch_;
    std::shared_ptr<SessionContext> context_;
    QTcpSocket* socket_ = nullptr;
    FrameBuffer frames_;
    QTimer* greetingTimer_ = nullptr;
    QTimer* frameTimer_ = nullptr;
    QTimer* idleTimer_ = nullptr;
    QTimer* stallTimer_ = nullptr;
    bool greeted_ = false;
    bool ending_ = false;
    bool hangingUp_ = false;
    // Unsent replies passed their bound: nothing more is read until they drain.
    bool paused_ = false;
    QHash<quint64, Dispatch> objects_;
    quint64 nextObjectId_ = 1;
};

} // namespace qrv::transport
