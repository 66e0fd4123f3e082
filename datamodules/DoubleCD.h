#pragma once

#include "datamodules/SingleCD.h"

namespace qrv {

// The data module of a head-body document: the body cdsBody1 nested in the head, the head key copied into
// its lines, line numbers, the rights on body and sub-body rows, body sorting by a clicked column, the record
// counters of the status bar and the export of head and body to a spreadsheet.
class TdmDouble : public TdmSingle {
    Q_OBJECT
public:
    explicit TdmDouble(QObject* owner = nullptr);
    ~TdmDouble() override;

    dataset::ClientDataSet* cdsBody1 = nullptr;
    dataset::DataSource* dsBody1 = nullptr;
    dataset::ClientDataSet* cdsBodyColor = nullptr;
    dataset::DataSource* dsBodyColor = nullptr;

    // A body post or delete puts the head into edit, so that the document counts as changed.
    bool HeadModified = true;
    // The last body key column numbers the lines.
    bool AutoSequence = true;
    // The body key columns (D11_KEY) and the column that numbers the lines.
    const QString& BodyKeys() const { return bodyKeys_; }
    QString SequenceField() const;
    // "IndexName=…" or "IndexFieldNames=…": the order the module gave the body, taken when it first opens.
    QString SavedBodyOrder;
    // The body's order after the form opened it; a cleared sort returns to it.
    QString DefaultBodyOrder;
    dataset::Field* BodySortField() const { return bodySortField_; }
    // A cursor of its own on the body's lines, for the line numbers.
    dataset::ClientDataSet* BodyClone() const { return bodyClone_; }

    bool OpenData() override;
    bool CheckBodyDataRights() override;
    QString AutoNumberKeyText() const override;
    void BeforeSaveNew() override { RefreshBodyKeys(); }
    void SetAuditFieldsVisible(bool visible) override;

    virtual void InitBodyRecord();
    virtual void PutHeadInEdit();
    virtual bool RestoreBodyOrder();
    virtual QString NextSequenceNumber();
    // Run before a body line is posted; a yes from the veto refuses the post.
    virtual void BodyBeforePost() {}
    virtual bool BodyPostVetoed() { return false; }

    // Puts the head key into every line of a new document in place of the placeholders.
    void RefreshBodyKeys();
    // The body's counter in the window's status bar: "line/lines", a line being added counted as the last.
    void ShowBodyCounter(TOwnerForm& form);
    void SortBodyBy(const QString& fieldName);
    // Head key and body columns, one row per line; false when the export ended by a failure.
    bool ExportHeadBodyToExcel();
    bool ExportHeadBodyToXlsFile();

    void cdsMainAfterScroll(dataset::ClientDataSet& dataSet) override;
    void cdsMainAfterPost(dataset::ClientDataSet& dataSet);
    void cdsBody1AfterOpen(dataset::ClientDataSet& dataSet);
    void cdsBody1AfterEdit(dataset::ClientDataSet& dataSet);
    void cdsBody1BeforePost(dataset::ClientDataSet& dataSet);
    void cdsBody1AfterPost(dataset::ClientDataSet& dataSet);
    void cdsBody1AfterDelete(dataset::ClientDataSet& dataSet);
    void cdsBody1AfterScroll(dataset::ClientDataSet& dataSet);
    void cdsBody1NewRecord(dataset::ClientDataSet& dataSet);
    void cdsBody1ReconcileError(dataset::ClientDataSet& dataSet, const dataset::ReconcileError& error,
                                dataset::UpdateKind kind, dataset::ReconcileAction& action);
    void dsBody1DataChange();

private:
    // The head key into the current line: each head key column's value into the body key column at its place.
    void copyHeadKey();
    void propagateUdfValues(TOwnerForm& form);
    bool rightsRefused(const QString& rows, const char* allCode, const char* listCode);
    // The lines of every head row, all fetched, at most as many as a sheet takes (the user is told when there
    // are more); and the columns of the export.
    int countLines();
    QList<dataset::Field*> exportColumns() const;

    QString bodyKeys_;
    QString sequenceField_;
    dataset::ClientDataSet* bodyClone_ = nullptr;
    QPointer<dataset::Field> bodySortField_;
};

} // namespace qrv
