#pragma once

#include "platform/automation/AutomationObject.h"
#include "platform/transport/ObjectServer.h"

#include <QThread>

#include <QList>

#include <atomic>
#include <functional>
#include <memory>

namespace qrv::test {

// An object the transport tests create remotely; Live counts the instances not yet destroyed.
class TransportProbe : public DispatchObject {
public:
    static constexpr const char* kProgId = "Qrv.TransportProbe";
    static std::atomic<int> Live;
    // Calls of Echo answered by any probe.
    static std::atomic<int> Echoes;
    // Calls of WaitForCancel that saw their session cancelled.
    static std::atomic<int> CancelsSeen;

    TransportProbe();
    ~TransportProbe() override;

private:
    int counter_ = 0;
    QString name_;
};

// Runs an ObjectServer on a thread of its own, as the daemon would, while the test's client
// makes blocking calls on the main thread.
class ServerThread {
public:
    explicit ServerThread(transport::ServerOptions options);
    ~ServerThread();
    void Stop();

    quint16 Port() const { return port_; }
    int SessionCount() const;

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<transport::ObjectServer> server_;
    quint16 port_ = 0;
};

struct SampleValue {
    const char* name;
    Variant value;
    // What comes back when the wire form narrows the type (a small 64-bit integer, a float).
    Variant expected;
};
// Values of every kind the codec carries, with the distinctions it must keep.
QList<SampleValue> SampleValues();
// Equal in value and in type, recursively, keeping Empty apart from Null and text apart from bytes.
bool SameVariant(const Variant& a, const Variant& b);

// Waits, with a generous safety limit, until the condition holds; returns whether it did.
bool WaitUntil(const std::function<bool()>& condition);

} // namespace qrv::test
