#pragma once

#include "platform/automation/Variant.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace qrv {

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
};

} // namespace qrv
