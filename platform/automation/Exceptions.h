#pragma once

#include "platform/Export.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>

namespace qrv {

// The root of every error the system raises. ClassName() gives the name a report shows.
class QRV_EXPORT Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString& Message() const { return message_; }
    void SetMessage(QString message);
    virtual QString ClassName() const;
    const char* what() const noexcept override;

private:
    QString message_;
    QByteArray utf8_;
};

// Ends the current operation without showing anything; command handlers swallow it.
class QRV_EXPORT SilentAbort : public Exception {
public:
    SilentAbort();
    QString ClassName() const override;
};

[[noreturn]] QRV_EXPORT void Abort();

// A late-bound call failed: unknown name, wrong arguments, unknown class.
class QRV_EXPORT AutomationError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// A variant was used as something it does not hold (an array, an automation object).
class QRV_EXPORT VariantError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// A text could not be read as the number, date or encoding asked for.
class QRV_EXPORT ConvertError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// A file could not be read or written; ErrorCode is the system's error number.
class QRV_EXPORT InOutError : public Exception {
public:
    InOutError(QString message, int errorCode);
    int ErrorCode() const { return errorCode_; }
    QString ClassName() const override;

private:
    int errorCode_;
};

// An operating-system call failed.
class QRV_EXPORT OSError : public Exception {
public:
    OSError(QString message, int errorCode);
    int ErrorCode() const { return errorCode_; }
    QString ClassName() const override;

private:
    int errorCode_;
};

// A database failure carrying every error the engine reported.
class QRV_EXPORT DBEngineError : public Exception {
public:
    struct Entry {
        int errorCode = 0;
        QString message;
    };
    explicit DBEngineError(QList<Entry> errors);
    const QList<Entry>& Errors() const { return errors_; }
    QString ClassName() const override;

private:
    QList<Entry> errors_;
};

} // namespace qrv
