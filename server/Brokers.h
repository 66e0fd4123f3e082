#pragma once

#include "runtime/OwnerForm.h"

#include "platform/automation/Variant.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace qrv {

class TCodeConverter;

namespace dataset {
class ClientDataSet;
}

// The form's broker: the login context and the references to the work centre and its
// services that every data module and dialog of a window goes through.
class TBrokers : public QObject {
    Q_OBJECT
public:
    explicit TBrokers(QObject* owner = nullptr);

    bool Active = true;
    QString ProgramID;
    QString UserID;
    QString UserGroup;
    QString CompanyID;
    QString Database;
    QString ProgramAttr4;
    QString ProgramAttr6;
    QString ProgramAttr5;
    QString ProgramName;
    QString ProgramAttr1;
    QString ProgramAttr2;
    QString ProgramAttr3;
    QStringList SysInfo;
    // Bit 1 creates the validator, bit 2 the lookup-window service, bit 3 the counter.
    quint8 ServiceFlags = 15;
    Variant WorkCenter;
    Variant F2Window;
    Variant Validator;
    Variant Counter;
    QStringList ServerData;
    bool BatchFlag = false;
    quint8 ProgramKind = 0;

    // The window that owns the broker; none (a broker without a window) leaves the window's part out of
    // messages and lookups and grants no rights.
    TOwnerForm* Owner = nullptr;
    // The form's code converter: its display kind is the conversion mode of messages, its UI code page the
    // client code page ("437" an English client). None: no conversion, code page 936.
    TCodeConverter* Converter = nullptr;

    // Creates the services the flags ask for and reads the program master; false (after three beeps) on any
    // failure, or when there is no work centre.
    bool Attach();
    void ReadProgramInfo();
    bool ReadSysInfo();
    QString GetSysValue(const QString& name) const;
    void SetSysValue(const QString& name, const QString& value);

    bool CheckValue(const QString& table, const QString& kind, Variant& result, const Variant& params);
    bool QueryData(const QString& table, const QString& kind, Variant& result, const Variant& params);
    // The next number of `field` for the current record's key; "unKnow" when the validator cannot tell.
    bool GetMaxSeq(const dataset::ClientDataSet& dataSet, const QString& table, QString& result, const QString& field,
                   const QString& keyFields);
    Variant CallCounter(const QString& functionName, const Variant& params);
    QString InputDay(bool flag, const QString& text);
    int GetPhrase(QString& text);
    Variant ShowCharacters(const QString& user, const QString& company, int& value, bool flag, qlonglong handle);
    QString Calculate(const QString& expression);
    Variant OpenLookup(const QString& table, const QString& kind, const Variant& values, bool flag1,
                       const QString& text, qlonglong handle, bool flag2, const QString& text1, const QString& text2,
                       const QString& text3);
    int RunProgram(const QString& program, const Variant& parameter, bool showErrors, Variant& result,
                   const Variant& options = Variant());
    void ExecWorkSix(const Variant& value);
    int VersionType();
    int ProductID();
    int GetMaxRecord() const;
    QString GetProgramName(const QString& program);

    // Coded messages: the text of the work centre's catalogue, shown in the dialog of its type.
    QString GetMessage(const QString& type, const QString& code);
    int ShowMsg(const QString& type, const QString& code, const QVariantList& args, int codePage = 936,
                bool abort = true, int defaultButton = 1);

    QString ServerValue(const QString& name) const;
    // The client's code page ("936", "950", "437").
    QString ClientCodePage() const;

private:
    quint8 conversionMode() const;
    QString convertMessage(const QString& text) const;
    qlonglong formHandle(qlonglong handle) const;
    void setValidatorProperties();
    bool validate(const QString& method, const QString& table, const QString& kind, Variant& result,
                  const Variant& params);
};

} // namespace qrv
