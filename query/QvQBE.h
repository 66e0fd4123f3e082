#pragma once

#include "forms/QueryByExample.h"
#include "forms/QvDialog.h"
#include "platform/automation/Variant.h"
#include "query/QBECondition.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QStackedWidget;
class QTreeView;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace qrv {

class TSchemeDetailModel;

// The dialog in which a user composes the filter and sort order of a document window's query: a grid of
// field, operator, value and logic rows; an advanced page with a hand-editable condition and the sort
// list; a body page whose condition filters heads by their lines; and the user's saved schemes.
class TQBEForm : public TfrmQvDialog, public TQueryByExample {
    Q_OBJECT
public:
    explicit TQBEForm(QWidget* owner = nullptr);
    ~TQBEForm() override;

    void SetHeadSource(dataset::ClientDataSet* head, const QString& table, bool hideRowLimit, const QString& selectList,
                       const QString& keys) override;
    void SetBodySource(dataset::ClientDataSet* body, const QString& table, const QString& joins,
                       const QString& selectList, const QString& keys) override;
    void SetDefaultRowLimit(int rows) override;
    int GetRowLimit() const override;
    bool ShowQuery(QString& condition, QString& order) override;
    bool GetCondition(QString& condition, QString& order) override;
    void LoadScheme(int page, const QString& text) override;

    // The grid's rows as the user left them.
    QList<TQBERow> GridRows() const;
    // The dialog's message line (language key moMsgLngLines).
    QString MessageLine(int index) const;

    QWidget* Panel2 = nullptr;
    QComboBox* cbTopRow = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr, *TabSheet2 = nullptr, *TabSheet3 = nullptr;
    QTableWidget* sg1 = nullptr;
    QComboBox *cboField = nullptr, *CbOperator = nullptr, *cboValue = nullptr;
    QComboBox *cboField2 = nullptr, *CbOperator2 = nullptr, *cboValue2 = nullptr;
    QCheckBox *ckbValue = nullptr, *ckbValue2 = nullptr, *chkBody = nullptr;
    QPushButton *BbAssign = nullptr, *BBClear = nullptr, *BbAssign2 = nullptr, *BBClear2 = nullptr;
    QGroupBox *rgLogic = nullptr, *rgLogic2 = nullptr;
    QRadioButton *rbAnd = nullptr, *rbOr = nullptr, *rbAnd2 = nullptr, *rbOr2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr, *Memo2 = nullptr;
    QListWidget *ListBox1 = nullptr, *ListBox2 = nullptr;
    QToolButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
    QWidget* pnlCondition = nullptr;
    QListWidget* lstCondition = nullptr;
    // The schemes in detail: name and saving date.
    QTreeView* lstDetail = nullptr;
    QToolButton *btnInsert = nullptr, *btnOpen = nullptr, *btnDelete = nullptr, *ToolButton1 = nullptr;
    QPushButton *BBOK = nullptr, *BBCancel = nullptr;
    QStringList moMsgLNG;

    void BbAssignClick();
    void BbAssign2Click();
    void BBClearClick();
    void BBClear2Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void chkBodyClick();
    void btnInsertClick();
    void btnOpenClick();
    void btnDeleteClick();
    void ToolButton1Click();
    // The look of the scheme list: large icons, small icons, list, details.
    enum ViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
    void SetViewStyle(int style);
    int ViewStyle() const { return viewStyle_; }
    // The hint showing a sort-list line too wide for its list; null while none is shown.
    QLabel* SortHint() const { return hint_; }
    // A scheme's name edited in place in the list.
    void RenameScheme(int row, const QString& newName);

protected:
    void DoCreate() override;
    void DoShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct FieldItems {
        QStringList items, names;
        QList<dataset::FieldType> types;
    };
    void buildForm();
    void translateOnce();
    FieldItems fieldItems(dataset::ClientDataSet* dataSet, const QString& table, const QString& selectList,
                          bool body) const;
    void fillFieldBox(QComboBox* box, const FieldItems& items);
    void fillGeneralFields();
    void prepareValueEditor(bool body);
    // "label<TAB>stored value" lines of the owning form's lookup combo box bound to the field, if any.
    QStringList ownerValueList(const QString& fieldName) const;
    // Ends an edit open in the grid, keeping what was typed.
    void commitGrid();
    void assign(bool body);
    QString valueText(bool body) const;
    TQBEDates dates() const;
    QString buildCondition(QString& order) const;
    // Grid behaviour.
    void gridCellSelected(int row, int column);
    void gridFieldChosen(int row);
    void gridValueLeft(int row);
    bool deleteEmptyRows();
    bool canAddRow() const;
    void addRow(int at);
    const TRecordInfo* recordOfRow(int row) const;
    // Schemes.
    void loadSchemes();
    Variant schemeCall(const QString& method, const Variant& first, const Variant& second = Variant());
    QString schemeText() const;
    bool showError(int line, const QString& detail = QString());
    void schemesChanged();
    void sortListHover(QListWidget* list, const QPoint& at);
    void freeHint();

    dataset::ClientDataSet *head_ = nullptr, *body_ = nullptr;
    QString headTable_, headSelect_, headKeys_;
    QString bodyTable_, bodyJoins_, bodySelect_, bodyKeys_;
    FieldItems headFields_, bodyFields_;
    TRecordInfoList records_;
    QStringList operatorLines_;
    QStringList logicWords_{QStringLiteral("AND"), QStringLiteral("OR")};
    QString lastCaption_;
    bool translated_ = false;
    bool activated_ = false;
    bool renaming_ = false;
    int viewStyle_ = vsReport;
    QStackedWidget* schemeViews_ = nullptr;
    TSchemeDetailModel* detailModel_ = nullptr;
    QLabel* hint_ = nullptr;
};

// Makes every document window's query dialog a TQBEForm (called at library start-up and by tests).
void InstallQueryByExample();

} // namespace qrv
