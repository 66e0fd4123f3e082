#pragma once

#include "forms/BaseCF.h"

#include <QStringList>

#include <optional>

class QTabWidget;

namespace qrv {

class TdmSingle;
class TUserDefinedFields;
class TQvBtnDBEdit;
class TQvDBComboBox;
class TFormColors;
class TQueryByExample;

// What the user chose in the input-options dialog.
struct TInputOptions {
    bool KeepOnAdd = true;
    bool FocusPageOne = true;
    bool ColorManage = false;
    bool MoneyAutoZero = true;
    bool MoneyThousand = true;
    bool QuantityAutoZero = true;
    bool QuantityThousand = true;
};

// The document window of one head table: the head fields on the first pages, a page of user-defined
// fields and, last, the browse page with the head grid. It saves (keeping values for the next record
// when asked), runs the start-up actions the shell asks for, moves between pages by keys, enables pages
// by the user's rights, selects records in batches, exports to spreadsheets and cleans up attachments.
class TfrmSingle : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmSingle(QWidget* owner = nullptr);
    ~TfrmSingle() override;

    TdmSingle* SingleModule() const;

    QToolButton *btnOK = nullptr, *btnCancel = nullptr, *btnColorQuery = nullptr, *btnCalc = nullptr;
    QAction *miOK = nullptr, *miCancel = nullptr, *miPreview = nullptr, *miPrint = nullptr, *miVoucherFormats = nullptr,
            *miTable2Excel = nullptr, *miTable2Excel2 = nullptr, *miBBPrint = nullptr, *miBBSelectAll = nullptr,
            *miBBUnSelectAll = nullptr, *miCacl = nullptr, *miOptions = nullptr;
    QMenu *mnExport = nullptr, *mnBatch = nullptr, *mnTools = nullptr, *pmColorCondition = nullptr;
    QWidget* pnlHead = nullptr;
    QTabWidget* pgHead = nullptr;
    QWidget *tbsHead1 = nullptr, *tbsUDF = nullptr, *tbsBrowse = nullptr;
    TFDBGrid* gdHead = nullptr;

    QStringList PageEndControls;
    QString LastInputControl;
    bool ColorManaged = false;
    bool FastInput = true;
    bool AttachmentsEnabled = false;
    QStringList AttachedKeys;
    QString LinkPrograms;
    // Whether a print report is assigned to the window; none at this level.
    bool ReportAssigned = false;
    // The controls a new and a changed record start in (component names).
    QString FirstAddControl, FirstModifyControl;
    // Whether an import ran (or failed): the window closes itself when shown.
    bool ImportDone = false;

    bool DoAdd() override;
    virtual bool DoAdd(bool reset);
    bool DoModify() override;
    bool DoQuery() override;
    bool DoSave() override;
    bool DoDelete(bool ask) override;
    void UpdateCommandStates() override;
    void ShowModeText(int kind) override;
    void QueryWith(dataset::ClientDataSet& dataSet, const QString& condition, const QString& order) override;
    void SetupForm() override;
    void AfterConnect() override;
    void InitForm() override;

    bool AddWithPresets(const Variant& values);
    bool ModifyWithPresets(const Variant& values);
    virtual void BindUserDefinedFields();
    void UpdateBatchMenu();
    QString DocumentKeyText() const;
    void LoadAttachedKeys();
    bool HasAttachments() const;
    void OpenAttachments();
    // The user-defined fields of the head: recomputed when a field they follow changes.
    TUserDefinedFields* HeadUdf() const { return headUdf_.get(); }
    // Computes the user-defined fields of a dataset from another program's document: values in the order of
    // that program's mapping.
    void ApplyUDFRulesFromOther(const QString& program, const QString& group, dataset::ClientDataSet& dataSet,
                                const QStringList& values);
    // Links from grid cells to other programs: the link fields of this program, read at show.
    void LoadLinkPrograms();
    bool IsLinkField(const QString& fieldName) const;
    // Starts the program the first link of the field leads to, with a condition from the current record.
    bool FollowGridLink(dataset::ClientDataSet& dataSet, const QString& fieldName);
    // Runs the data import of an XML start key: one document per child of its "dataimport" element.
    void ImportData(const QString& xml);
    // What the data module asks of its window.
    TMT_Doc* LayoutDocument() override;
    QObject* LayoutDefaultsContainer() override { return this; }
    QString StartKeyText() const override { return StartKey; }
    bool ManagesColors() const override { return ColorManaged; }
    void RequeryRowColors(bool byNewKey) override
    {
        byNewKey ? RequeryColors() : RequeryColors(LastCondition, LastOrder);
    }
    void ResetRowColors() override;
    void ApplyColorRow(dataset::ClientDataSet& colorRows) override;
    void ColorsChanged() override;
    void RefreshHeadGrid() override;
    bool RowSelected(const dataset::ClientDataSet& dataSet) const override;
    bool SortByTitleClick() const override { return true; }
    bool ComboItems(const QString& componentName, QStringList& items) const override;
    bool BrowsePageShown() const override;

    // The query dialog, made on first use through the query layer's factory; null when none is installed.
    TQueryByExample* QueryDialog();
    // Gives the query dialog the fields it offers; the head-body window adds its lines.
    virtual void SetQuerySources(TQueryByExample& dialog);
    // Runs the head query with a condition and order of the query dialog.
    void RunQuery(const QString& condition, const QString& order);
    // The user's saved query schemes as a menu under the query button; none makes it a plain button.
    QMenu* mnCondition = nullptr;
    void UpdateSchemeMenu();
    // Runs the saved scheme of that name.
    void RunScheme(const QString& name);

    // Rewrites the query condition before it is run; unchanged here.
    virtual QString ConditionHook(const QString& condition) { return condition; }

    void miOKClick();
    void miCancelClick();
    void miTable2ExcelClick();
    void miTable2Excel2Click();
    void miBBSelectAllClick();
    void miBBUnSelectAllClick();
    void miCaclClick();
    void miOptionsClick();
    // Colour conditions: the parts of the configuration this window colours, the conditions read at show, the
    // condition dialog of the colour button, a condition of its menu alone, and the query by the chosen ones.
    virtual QStringList ColorParts() const { return {QStringLiteral("head")}; }
    TFormColors* Colors() const { return colors_.get(); }
    void LoadColorConditions();
    void btnColorQueryClick();
    void ColorConditionClick(int index);
    void ApplyColorFilter();
    // The input-options dialog over a form: the choices after OK, nothing after Cancel. The options unit
    // installs it when the library starts (a plain pointer, so that it is set before any initialiser runs).
    static std::optional<TInputOptions> (*OptionsDialog)(TfrmSingle& form);
    void gdHeadTitleButtonClick(int column);
    void gdHeadDblClick();
    // Switches to a page as the user does: a switch the rules refuse is undone.
    void ChangePage(int index);

protected:
    void DoCreate() override;
    void DoShow() override;
    void DoClose(TCloseAction& action) override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
    // "+", "*", "/" in a number control open the calculator; Enter moves on or saves while editing.
    void FormKeyPress(QChar& key) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Reports a command that needs a part this window does not have yet.
    void ReportUnavailable(const QString& what);

private:
    void buildSingle();
    void computePageEnds();
    bool editingRecord() const;
    int browsePage() const;
    void calculate(QWidget* control);
    void colorManagementOff();
    std::unique_ptr<TUserDefinedFields> headUdf_;
    std::unique_ptr<TFormColors> colors_;
    TQueryByExample* queryDialog_ = nullptr;
    int previousPage_ = 0;
    bool switching_ = false;
    bool udfLabelsRead_ = false;
    Variant udfLabels_;
};

} // namespace qrv
