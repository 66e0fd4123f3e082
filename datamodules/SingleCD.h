#pragma once

#include "datamodules/BaseCD.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/Field.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

namespace qrv {

class TOLEExcel;
class TXLSExport;
class TOwnerForm;

namespace dataset {
struct ReconcileError;
} // namespace dataset

// One user-defined field with a value formula: the dataset field it fills, the formula the server evaluates and
// the dataset fields whose texts are its parameters (an empty name stands for a reference that names no field).
struct TUdfDefinition {
    QString FieldName;
    QString Formula;
    QStringList RelatedFields;
};

// The data module of a document kept in one head table: the save of cdsMain with its colour rows, the defaults
// of a new record, the selection column of the batch commands, sorting by a clicked column, the rights on a
// second nested dataset of the head and the export of a dataset to a spreadsheet.
class TdmSingle : public TdmBase {
    Q_OBJECT
public:
    explicit TdmSingle(QObject* owner = nullptr);
    ~TdmSingle() override;

    TOLEExcel* OLEExcel1 = nullptr;

    // "FIELD=text" of the head fields a new record takes over from the last one saved; a module names them.
    QStringList KeptValues;
    int KeyFieldCount() const { return keyFieldCount_; }
    // The column cdsMain is sorted by on request, or none, and the order to return to.
    dataset::Field* SortField() const { return sortField_; }
    QString DefaultOrder;
    dataset::Field* MultiSelectField() const { return multiSelectField_; }
    bool MultiSelectVisible() const { return multiSelectVisible_; }
    void SetMultiSelectVisible(bool visible);
    // Handed over by the form for its start-up actions, a two-dimensional array: index 0 of the first dimension
    // the field names, index 1 the values, one column per field; Empty when not given.
    Variant PresetValues;
    // The current key of cdsMain as texts, key field n at index n (1 to 10).
    std::array<Variant, 11> KeyValues;

    // Whether an export is running in this process.
    static bool Exporting();
    // Shows a written file with the desktop's program; replaceable where no desktop is.
    std::function<bool(const QString& path)> OpenDocument;

    void SetKeyFields(const QString& keyFields) override;
    bool ApplyChanges(dataset::ClientDataSet& dataSet) override;
    // The save step of the forms: the root's apply, then the kept values and the colour rows.
    bool SaveData(dataset::ClientDataSet& dataSet) { return ApplyChanges(dataSet); }
    void InitNewRecord() override;
    bool CheckBodyDataRights() override;

    virtual void SetAutoNumber(bool on);
    bool AutoNumber() const { return autoNumber_; }
    virtual void ApplyPresetValues();
    virtual QString AutoNumberField() const { return autoNumberField_; }
    // The key columns the numbering is asked for: the numbering field here.
    virtual QString AutoNumberKeyText() const { return autoNumberField_; }
    virtual bool ExportToXlsFile(dataset::ClientDataSet* dataSet, TOwnerForm* form);
    // Run by the save of a new document before the head is applied; nothing to do for one table.
    virtual void BeforeSaveNew() {}
    virtual bool ExportToExcel(dataset::ClientDataSet* dataSet, TOwnerForm* form, bool withFormats);
    virtual void FetchAllRows(dataset::ClientDataSet& dataSet);
    virtual int GroupDigitsOf(const QString& fieldName, int defaultDigits);
    virtual QString ComboDisplayText(const dataset::ClientDataSet& dataSet, TOwnerForm* form,
                                     const QString& displayText, const QString& fieldName);
    virtual void ApplyLocalCurrencyDigits();
    // The user-defined field definitions of a program's group, "N" (no related fields), "Y" or "ALL". The
    // configuration's reader fills them; without one a program has none.
    virtual QList<TUdfDefinition> LoadUDFDefinitions(const QString& programId, const QString& group,
                                                     const QString& selector);

    // "MAIN.K1 = 'v' and MAIN.K2 = 3" for the current head record; false when there is none to build.
    bool KeyCondition(QString& condition) const;
    using TdmRadical::KeyCondition;
    void KeyValuesToArray();
    void SortBy(const QString& fieldName);
    void CaptureKeptValues();
    void RestoreKeptValues();
    void ResetKeptValues();
    void ApplyRowColor();

    void cdsMainReconcileError(dataset::ClientDataSet& dataSet, const dataset::ReconcileError& error,
                               dataset::UpdateKind kind, dataset::ReconcileAction& action);
    void cdsMainBeforeOpen(dataset::ClientDataSet& dataSet);
    virtual void cdsMainAfterScroll(dataset::ClientDataSet& dataSet);

protected:
    TOwnerForm* Owner() const;
    // The text of a resource of this class, the default when the language package has none.
    QString ResText(const char* key, const char* defaultText) const;
    QString ToDisplay(const QString& text) const;
    // Where the exports go: c_data of the user's data path (the client folder, or the user's data folder when
    // installed), then the user; empty (after the message) when it cannot be made. With plainMessage the message
    // is the one of the file export.
    QString ExportFolder(bool plainMessage);
    QString ExportFileName(const QString& folder) const;
    // Asks whether to open the written file.
    bool AskOpenDocument(const QString& path);
    // One cell of a file export: numbers as numbers (an empty one as an empty cell), booleans as Y or N, the rest
    // as the user sees it.
    void WriteXlsCell(TXLSExport& writer, dataset::ClientDataSet& dataSet, TOwnerForm* form, dataset::Field& field,
                      int row, int column);
    // The spreadsheet application with a new workbook named after the program; false (after telling the user)
    // when it cannot be started.
    bool StartWorkbook();
    // Saves the workbook in the user's export folder and offers to show it (else closes the application).
    void SaveWorkbook();
    // The export file in the user's folder, its stream created, and its path; null (after telling the user) when
    // it cannot be made.
    std::unique_ptr<TXLSExport> StartXlsFile(QString& path);
    // Writes the file out and offers to open it.
    bool FinishXlsFile(TXLSExport& writer, const QString& path);
    void ShowError(const QString& text);
    // The value of a user-defined field's formula for the current record of dataSet (other fields from
    // fallback); false when the server answered nothing to write.
    bool ComputeUdfValue(const TUdfDefinition& definition, const dataset::ClientDataSet& dataSet,
                         const dataset::ClientDataSet* fallback, QString& value);
    void ShowUdfError(const dataset::Field& field);
    // Whether a field may be sorted by: a plain data column.
    static bool Sortable(const dataset::Field& field);
    static bool Editing(const dataset::ClientDataSet& dataSet);

    class ExportingScope {
    public:
        ExportingScope();
        ~ExportingScope();
        ExportingScope(const ExportingScope&) = delete;
        ExportingScope& operator=(const ExportingScope&) = delete;
    };

private:
    void addMultiSelectField();
    // Every row of the dataset fetched, with the progress told; its visible fields, and the number of rows.
    QList<dataset::Field*> fetchForExport(dataset::ClientDataSet& dataSet, TOwnerForm* form, const QString& caption,
                                          int& total);
    void applyUdfDefaults();
    void exportCell(dataset::Field& field, dataset::ClientDataSet& dataSet, TOwnerForm* form, int row, int column,
                    bool withFormats);

    int keyFieldCount_ = 0;
    bool autoNumber_ = false;
    QString autoNumberField_;
    QPointer<dataset::Field> sortField_;
    QPointer<dataset::Field> multiSelectField_;
    bool multiSelectVisible_ = false;
};

} // namespace qrv
