#pragma once

#include "datamodules/RadicalCD.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace qrv {

namespace dataset {
class DataSource;
}

// Which decimals of a currency a field takes. Unscoped: the modules name the kinds as cdtMoney.
enum TCurrencyDigitType { cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount };

// The decimals of one currency, as the currency master (CMSMF) gives them.
struct TCurrencySetting {
    QString CurrencyCode;
    int PriceDigits = 0;
    int MoneyDigits = 0;
    int UnitCostDigits = 0;
    int CostsAmountDigits = 0;

    int Digits(TCurrencyDigitType kind) const;
};

// The second level of every document data module: the head dataset cdsMain and its events, the colour
// conditions cdsMainColor, the program's tables, keys and select lists from the server data, the decimals
// rules of the numeric fields and the base-data rights of nested rows. The form is reached only through
// Brokers->Owner.
// The display format of a number: thousands separated or not, its decimals always shown ("0") or only when
// they are not zero ("#").
QString NumberDisplayFormat(bool thousand, bool autoZero, int digits);
// The four switches of the user's number settings document (each "True" in any case); false when it is not one.
bool ReadNumberSettings(const QString& xml, QMap<QString, bool>& switches);

class TdmBase : public TdmRadical {
    Q_OBJECT
public:
    explicit TdmBase(QObject* owner = nullptr);
    ~TdmBase() override;

    dataset::ClientDataSet* cdsMain = nullptr;
    dataset::DataSource* dsMain = nullptr;
    dataset::ClientDataSet* cdsMainColor = nullptr;
    dataset::DataSource* dsMainColor = nullptr;

    QString MainTable;
    const QString& KeyFields() const { return keyFields_; }
    // Takes the list only when it differs, ignoring case, from the one held.
    virtual void SetKeyFields(const QString& keyFields);

    // The select lists that the query-by-example dialog offers; empty unless SYS150 allows joined columns.
    QString MainSelectList;
    QString DetailSelectList;
    QString DetailJoinClause;

    // The server's count of the head rows, after cdsMain opened.
    int TotalRecordCount = 0;
    // Fetch the next packet before cdsMain scrolls off its last fetched row.
    bool FetchOnScroll = true;
    // The user's number settings; the form's input options store them.
    bool MoneyFieldAutoZero = true;
    bool MoneyFieldThousand = true;
    bool QuantityFieldAutoZero = true;
    bool QuantityFieldThousand = true;

    // "FIELD=precision.scale" of every numeric column of the document's tables; the first table naming a
    // field wins.
    QStringList NumericFieldDefs;
    // "N=cdsX:F1,F2;cdsY:F3": the listed fields show and take N decimals.
    QStringList DigitGroups;
    // "source||kind=cdsX:F1,F2": the listed fields take the decimals of that kind from the currency named by
    // the source, a currency field component (cdsMainTC005) or SYS003 (the company currency).
    QStringList CurrencyDigitFields;
    // Currencies read so far, by code; a currency's decimals are asked for once per data module.
    QMap<QString, TCurrencySetting> CurrencyCache;

    bool OpenData() override;
    void AfterConnect() override;
    virtual bool IsLocalServer() const;
    void SetAuditFieldsVisible(bool visible) override;
    virtual void ParseMainSelect(const QString& select);
    virtual void ParseDetailSelect(const QString& select);

    // Number rules.
    virtual void LoadNumericFieldDefs(const QString& tableName);
    void LoadNumberFieldsSetting();
    void SetDigitGroup(int digits, const QString& fieldList);
    // Decimals of the field by its digit group, else by its currency; -1 when neither says.
    int FieldDigits(const QString& fieldName);
    // Decimals of that kind for the currency; -1 for no code, no broker, or a currency the server did not
    // answer with. Server failures reach the caller.
    int GetCurrencyDigits(const QString& currencyCode, TCurrencyDigitType kind);
    void ApplyNumberFormat(const QString& fieldList, int digits, bool currencyStyle);
    virtual void ApplyCurrencyDigits(dataset::ClientDataSet* dataSet, dataset::Field* currencyField,
                                     const QString& currencyCode);
    virtual void HookCurrencyField(dataset::Field& field);
    void ApplyAllCurrencyDigits();
    void NumberFieldSetText(dataset::Field& field, const QString& text);
    void MoneyGetText(dataset::Field& field, QString& text, bool displayText);
    void QuantityGetText(dataset::Field& field, QString& text, bool displayText);

    // Base-data rights of a nested dataset's rows: false when the user may not see all of them; rows then
    // lists "ALL" (none visible) or up to four keys of rows not visible, ";..." after the fourth.
    virtual bool GetBaseLimitedRows(dataset::ClientDataSet* dataSet, const QString& prefix, QString& rows);
    virtual bool CheckBodyDataRights() { return true; }

    static QString CurrencyDigitTypeName(TCurrencyDigitType kind);

    // cdsMain's events.
    void cdsMainBeforeOpen(dataset::ClientDataSet& dataSet);
    void cdsMainAfterOpen(dataset::ClientDataSet& dataSet);
    void cdsMainAfterEdit(dataset::ClientDataSet& dataSet);
    void cdsMainBeforePost(dataset::ClientDataSet& dataSet);
    void cdsMainBeforeScroll(dataset::ClientDataSet& dataSet);
    void cdsMainAfterScroll(dataset::ClientDataSet& dataSet);
    void cdsMainNewRecord(dataset::ClientDataSet& dataSet);

private:
    QString keyFields_;

    QString serverValue(const QString& name) const;
    dataset::ClientDataSet* findDataSet(const QString& componentName) const;
    int currencyFieldDigits(const QString& fieldName);
    double checkValueRange(const dataset::Field& field, double value, int digits);
};

} // namespace qrv
