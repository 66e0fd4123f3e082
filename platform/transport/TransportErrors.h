#pragma once

#include "platform/Export.h"
#include "platform/automation/Exceptions.h"

namespace qrv::transport {

// The connection to the application server failed: refused, lost, timed out, key rejected.
class QRV_EXPORT ConnectionError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// Bytes on the wire that are not a well-formed message of our protocol.
class QRV_EXPORT ProtocolError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// An error raised by the server while it ran a call, reported under the server's class name.
class QRV_EXPORT RemoteError : public Exception {
public:
    RemoteError(QString className, QString message);
    QString ClassName() const override;

private:
    QString className_;
};

// Raises the error a reply carried as the closest local exception type.
[[noreturn]] QRV_EXPORT void RaiseRemoteError(const QString& className, const QString& message);

} // namespace qrv::transport
