/*
 * Gives the transport exceptions their class names and turns an error class name carried in a
 * reply back into an exception. RaiseRemoteError compares against the ClassName of throwaway
 * instances, so it matches whatever names those classes report rather than copies of them.
 */
#include "platform/transport/TransportErrors.h"

namespace qrv::transport {

QString ConnectionError::ClassName() const
{
    return QStringLiteral("ESocketConnectionError");
}

QString ProtocolError::ClassName() const
{
    return QStringLiteral("EProtocolError");
}

RemoteError::RemoteError(QString className, QString message)
    : Exception(std::move(message)), className_(std::move(className))
{
}

QString RemoteError::ClassName() const
{
    return className_;
}

void RaiseRemoteError(const QString& className, const QString& message)
{
    // The types callers catch by kind are rebuilt; anything else keeps its name for the report.
    if (className == AutomationError(QString()).ClassName())
        throw AutomationError(message);
    if (className == VariantError(QString()).ClassName())
        throw VariantError(message);
    if (className == ConvertError(QString()).ClassName())
        throw ConvertError(message);
    if (className == SilentAbort().ClassName())
        throw SilentAbort();
    // Any other name, including one of the transport's own, ends here with the server's class name
    // and message kept.
    throw RemoteError(className, message);
}

} // namespace qrv::transport
