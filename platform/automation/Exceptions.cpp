/*
 * Gives each error class its report name and keeps the message in both QString and UTF-8 form, so
 * what() can hand out a pointer without converting.
 */
#include "platform/automation/Exceptions.h"

namespace qrv {

Exception::Exception(QString message)
{
    SetMessage(std::move(message));
}

Exception::~Exception() = default;

void Exception::SetMessage(QString message)
{
    message_ = std::move(message);
    // utf8_ is rebuilt on every change, so a pointer from what() stays valid only until the next
    // SetMessage or the end of the exception.
    utf8_ = message_.toUtf8();
}

QString Exception::ClassName() const
{
    return QStringLiteral("Exception");
}

const char* Exception::what() const noexcept
{
    return utf8_.constData();
}

SilentAbort::SilentAbort() : Exception(QStringLiteral("Operation aborted")) {}

QString SilentAbort::ClassName() const
{
    return QStringLiteral("EAbort");
}

void Abort()
{
    throw SilentAbort();
}

QString AutomationError::ClassName() const
{
    return QStringLiteral("EOleError");
}

QString VariantError::ClassName() const
{
    return QStringLiteral("EVariantError");
}

QString ConvertError::ClassName() const
{
    return QStringLiteral("EConvertError");
}

InOutError::InOutError(QString message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}

QString InOutError::ClassName() const
{
    return QStringLiteral("EInOutError");
}

OSError::OSError(QString message, int errorCode) : Exception(std::move(message)), errorCode_(errorCode) {}

QString OSError::ClassName() const
{
    return QStringLiteral("EWin32Error");
}

static QString joinMessages(const QList<DBEngineError::Entry>& errors)
{
    QStringList lines;
    // One message per engine error, in the order reported, joined by newlines; an empty list gives
    // an empty message.
    for (const auto& e : errors)
        lines << e.message;
    return lines.join(QLatin1Char('\n'));
}

// The base is built first, so joinMessages reads the list before errors_ takes it by move.
DBEngineError::DBEngineError(QList<Entry> errors) : Exception(joinMessages(errors)), errors_(std::move(errors)) {}

QString DBEngineError::ClassName() const
{
    return QStringLiteral("EDBEngineError");
}

} // namespace qrv
