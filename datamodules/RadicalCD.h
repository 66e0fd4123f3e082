#pragma once

#include "platform/automation/Variant.h"

#include <QObject>
#include <QString>

namespace qrv {

class TBrokers;
class TSocketConnection;

namespace dataset {
class ClientDataSet;
class Field;
} // namespace dataset

// The root of every data module: the connections to the application server, the company's date display,
// the audit fields of every record, and the field handlers that descendants attach to their fields
// (field->OnGetText = Handler(this, &TdmRadical::DateFieldGetText)). The objectName is the component name;
// the client datasets are its named children.
class TdmRadical : public QObject {
    Q_OBJECT
public:
    explicit TdmRadical(QObject* owner = nullptr);
    ~TdmRadical() override;

    // Date display kind 1-5 (SYS001) and separator (SYS002, only its first character counts).
    int DateKind = 1;
    QString DateSeparator;
    // Sent to the server's Connect.
    bool ConnectFlag = true;
    // "YYYYMMDD", the server's date when a record was last opened for editing.
    QString Today;
    Variant AppServer;
    TBrokers* Brokers = nullptr;

    TSocketConnection* MIDAS = nullptr;
    TSocketConnection* scLookUpData = nullptr;
    dataset::ClientDataSet* cdsSaveCondition = nullptr;

    virtual void InitNewRecord() {}
    // Creation or modification stamp of the record being inserted or edited.
    virtual void StampAudit(dataset::ClientDataSet& dataSet);

    // Connects MIDAS to the configured server, logs the program in and reads its server data; true when the
    // server accepted the login. Failures of the connection itself propagate.
    virtual bool Connect();
    // Posts and sends the dataset's pending changes; true when the server stored them all.
    virtual bool ApplyChanges(dataset::ClientDataSet& dataSet);
    virtual void OpenLookupConnection();
    virtual void AfterConnect() {}
    virtual void OpenNestedDatasets();
    // Opens the document's datasets once the server data is read; true when the head is open. Nothing to open
    // here.
    virtual bool OpenData() { return false; }
    virtual void SetAuditFieldsVisible(bool /*visible*/) {}
    // Both connections end when the form closes.
    void CloseConnections();

    static bool IsAuditField(const QString& fieldName);
    void ShowAuditFields(dataset::ClientDataSet& dataSet, bool show);
    void SetAuditLabels(dataset::ClientDataSet& dataSet);
    void ReadToday();
    // "TABLE.T1 = 'v1' and TABLE.T2 = 2": the i-th target column of the table equal to the current value of
    // the i-th source column of the dataset (text values quoted). Columns may be written "table.column"; a
    // source column the dataset does not have, or one without a target, gives no term.
    static QString KeyCondition(const dataset::ClientDataSet& dataSet, const QString& sourceKeys, const QString& table,
                                const QString& targetKeys);
    // Turns the negative FLAG of the records stamped in this edit positive again.
    bool NormaliseFlags(dataset::ClientDataSet& dataSet, bool nested);
    // Null fields become an empty text, or 0 for number fields, without running their handlers.
    void FillNullFields(dataset::ClientDataSet& dataSet);

    // Reference checks through the validator. errorKind "E" refuses with a message, "W" asks, anything else
    // stays silent. values: the validator's parameters, the field's own text when empty.
    bool CheckExists(dataset::Field& field, const QString& table, const QString& errorKind, Variant& result,
                     const Variant& values = Variant(), const QString& kind = QStringLiteral("01"));
    // CheckExists, then fills the comma-separated target fields from the answer (clears them for an empty
    // field).
    bool CheckExistsFill(dataset::Field& field, const QString& table, const QString& errorKind, const Variant& values,
                         const QString& targetFields, const QString& kind = QStringLiteral("01"));
    bool CheckExistsFill(dataset::Field& field, const QString& table, const QString& errorKind,
                         const QString& targetFields);
    // The duplicate check of a key being typed: true when the key does not exist yet.
    bool CheckNotExists(dataset::Field& field, const QString& table, const QString& errorKind,
                        const QString& keyFields = QString(), const QString& kind = QStringLiteral("01"));

    // Field handlers. *EditMask and *Format set the field's mask or format; *GetText, *SetText and
    // *Validate have the signatures of the field events.
    void TimeFieldEditMask(dataset::Field& field);
    void TimeFieldGetText(dataset::Field& field, QString& text, bool displayText);
    void TimeFieldSetText(dataset::Field& field, const QString& text);
    void TimeFieldValidate(dataset::Field& field);
    void DayFieldEditMask(dataset::Field& field);
    void DayFieldSetText(dataset::Field& field, const QString& text);
    void DayFieldValidate(dataset::Field& field);
    void MonthFieldEditMask(dataset::Field& field);
    void MonthFieldSetText(dataset::Field& field, const QString& text);
    void MonthFieldValidate(dataset::Field& field);
    void DateFieldEditMask(dataset::Field& field);
    void DateFieldGetText(dataset::Field& field, QString& text, bool displayText);
    void DateFieldSetText(dataset::Field& field, const QString& text);
    void DateFieldValidate(dataset::Field& field);
    void MDFieldEditMask(dataset::Field& field);
    void MDFieldGetText(dataset::Field& field, QString& text, bool displayText);
    void MDFieldSetText(dataset::Field& field, const QString& text);
    void MDFieldValidate(dataset::Field& field);
    void YMFieldEditMask(dataset::Field& field);
    void YMFieldGetText(dataset::Field& field, QString& text, bool displayText);
    void YMFieldSetText(dataset::Field& field, const QString& text);
    void YMFieldValidate(dataset::Field& field);
    void YearFieldEditMask(dataset::Field& field);
    void YearFieldGetText(dataset::Field& field, QString& text, bool displayText);
    void YearFieldSetText(dataset::Field& field, const QString& text);
    // The mask PercentFieldEditMask gives; exports write such fields as they are shown.
    static QString PercentEditMask() { return QStringLiteral("###.##%;1; "); }
    void PercentFieldEditMask(dataset::Field& field);
    void PercentFieldGetText(dataset::Field& field, QString& text, bool displayText);
    void PercentFieldSetText(dataset::Field& field, const QString& text);
    void SecondFieldEditMask(dataset::Field& field);
    void SecondFldGetText(dataset::Field& field, QString& text, bool displayText);
    void SecondFldSetText(dataset::Field& field, const QString& text);
    void NumberFieldDisplayFormat(dataset::Field& field, int decimals);
    void NumberFieldEditFormat(dataset::Field& field);
    void DOGetText(dataset::Field& field, QString& text, bool displayText);
    void DOSetText(dataset::Field& field, const QString& text);
    void DateTimeFieldGetText(dataset::Field& field, QString& text, bool displayText);

    // Code fields resolved through the lookup window as the company's settings (SYS053-SYS056) say.
    void CustomerFieldSetText(dataset::Field& field, const QString& text);
    void ProviderFieldSetText(dataset::Field& field, const QString& text, const QString& kind = QStringLiteral("61"));
    void CostFieldSetText(dataset::Field& field, const QString& text, const Variant& values = Variant(),
                          const QString& table = QStringLiteral("ACTMA"), const QString& kind = QStringLiteral("66"));
    void BarCodeFieldSetText(dataset::Field& field, const QString& text, const Variant& values = Variant(),
                             const QString& kind = QStringLiteral("63"),
                             const QString& table = QStringLiteral("INVMB"));

    // A handler of this data module as a field event: field->OnValidate = Handler(this, &TdmX::cdsMainTC002Validate).
    template <class DM, class... Args> static auto Handler(DM* dm, void (DM::*method)(dataset::Field&, Args...))
    {
        return [dm, method](dataset::Field& field, Args... args) { (dm->*method)(field, args...); };
    }

protected:
    // The field whose text "2" makes bar codes be looked up in the bar-code table first; none here.
    virtual dataset::Field* BarCodeModeField() const { return nullptr; }

private:
    bool editing(const dataset::Field& field) const;
    void takeLogin(TSocketConnection& connection) const;
    [[noreturn]] void refuse(const QString& code, const dataset::Field& field);
    QString toData(const QString& text) const;
    QString toDisplay(const QString& text) const;
    Variant toData(const Variant& values) const;
    QString sysValue(const QString& name) const;
    void storeLookedUp(dataset::Field& field, const QString& table, const QString& kind, const Variant& values,
                       const QString& text);
    void normaliseRecord(dataset::ClientDataSet& dataSet);
};

} // namespace qrv
