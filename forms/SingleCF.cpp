/*
 * Implements a single-record maintenance window. It has a tab control with a detail page, a hidden
 * user-defined-field page and a read-only browse grid, plus save, cancel, export, batch, tools and
 * query-scheme commands added to the inherited toolbar and menus. The constructor builds the
 * widgets and routes its signals through RunCommand. SetupForm, AfterConnect and InitForm then
 * mark required choices, bind the user-defined fields and run the start action; after that DoAdd,
 * DoModify, DoSave and DoQuery drive the edit cycle on the data module's cdsMain. EditModeValue,
 * the dataset state and Powers decide which pages, keys and commands are enabled and where Enter
 * and Ctrl+Tab move. Server calls through Brokers supply saved query schemes, field labels,
 * attachment keys and the link definitions behind Ctrl+click on browse-grid cells.
 */
#include "forms/SingleCF.h"

#include "controls/FDBGrid.h"
#include "controls/QvcEdit.h"
#include "datamodules/SingleCD.h"
#include "datamodules/UserDefinedFields.h"
#include "datamodules/WaitCursor.h"
#include "forms/BoundControls.h"
#include "forms/CommandRunner.h"
#include "forms/FormColors.h"
#include "forms/QueryByExample.h"
#include "language/CodeConverter.h"
#include "layout/MT_Doc.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/ForcedAssignment.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "runtime/LogFile.h"
#include "server/Brokers.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qrv {

using dataset::ClientDataSet;
using dataset::DataSetState;

namespace {

// Turns the UTF-8 literals used for captions and messages into QString, so non-ASCII source text
// survives the conversion.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a user-defined field name with the number zero-padded to at least two digits, e.g. 1
// gives "UDF01", 51 gives "UDF51" and 100 gives "UDF100".
QString udfName(int n)
{
    return QStringLiteral("UDF%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

TfrmSingle::TfrmSingle(QWidget* owner) : TfrmBase(owner)
{
    setObjectName(QStringLiteral("frmSingle"));
    buildSingle();
}

TfrmSingle::~TfrmSingle() = default;

// Returns null when the attached data module is not a TdmSingle, which is why most methods below
// test the result before using it.
TdmSingle* TfrmSingle::SingleModule() const
{
    return dynamic_cast<TdmSingle*>(DataModule);
}

// Adds this window's buttons, menu items, pages and grid on top of the inherited toolbar and main
// menu, then connects every command so that it runs inside RunCommand under the form's object
// name.
void TfrmSingle::buildSingle()
{
    btnOK = NewToolButton(ToolBar1, "btnOK", text("保存"), QStyle::SP_DialogSaveButton);
    btnCancel = NewToolButton(ToolBar1, "btnCancel", text("取消"), QStyle::SP_DialogCancelButton);
    btnReFresh->setEnabled(false);
    btnColorQuery = NewToolButton(ToolBar1, "btnColorQuery", text("颜色筛选"), QStyle::SP_DriveCDIcon);
    btnColorQuery->setVisible(false);
    btnCalc = NewToolButton(ToolBar1, "btnCalc", text("计算器"), QStyle::SP_ComputerIcon);

    miOK = NewMenuItem(MenuItem11, "miOK", text("确定"), Qt::Key_F12);
    miCancel = NewMenuItem(MenuItem11, "miCancel", text("取消"));
    miPreview = NewMenuItem(MenuItem1, "miPreview", text("预览(&B)"));
    miPrint = NewMenuItem(MenuItem1, "miPrint", text("打印(&T)"));
    miVoucherFormats = NewMenuItem(MenuItem1, "miVoucherFormats", text("凭证格式"));
    // Printing entries start disabled; UpdateCommandStates enables them later, once a report,
    // rights and rows allow it.
    for (QAction* item : {miPreview, miPrint, miVoucherFormats})
        item->setEnabled(false);
    miPrior->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    miNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));

    // The exit menu's action is the anchor: inserting before it keeps the three new menus ahead of
    // the exit entry, in the order listed.
    QAction* exitMenu = MenuItem12->menuAction();
    mnExport = new QMenu(text("汇出(&E)"), MainMenu);
    mnExport->setObjectName(QStringLiteral("mnExport"));
    miTable2Excel =
        NewMenuItem(mnExport, "miTable2Excel", text("资料转Excel(含格式)"), QKeySequence(Qt::CTRL | Qt::Key_F1));
    miTable2Excel2 =
        NewMenuItem(mnExport, "miTable2Excel2", text("资料转Excel(不含格式)"), QKeySequence(Qt::CTRL | Qt::Key_F2));
    mnBatch = new QMenu(text("整批处理(&P)"), MainMenu);
    mnBatch->setObjectName(QStringLiteral("mnBatch"));
    miBBPrint = NewMenuItem(mnBatch, "miBBPrint", text("整批打印"));
    miBBSelectAll = NewMenuItem(mnBatch, "miBBSelectAll", text("全选"));
    miBBUnSelectAll = NewMenuItem(mnBatch, "miBBUnSelectAll", text("全不选"));
    mnTools = new QMenu(text("工具(&T)"), MainMenu);
    mnTools->setObjectName(QStringLiteral("mnTools"));
    miCacl = NewMenuItem(mnTools, "miCacl", text("计算器"));
    miOptions = NewMenuItem(mnTools, "miOptions", text("选项(&O)"));
    for (QMenu* menu : {mnExport, mnBatch, mnTools})
        MainMenu->insertMenu(exitMenu, menu);

    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(4, 4, 4, 4);
    pnlHead = new QWidget(ClientArea());
    pnlHead->setObjectName(QStringLiteral("pnlHead"));
    pnlHead->setVisible(false);
    layout->addWidget(pnlHead);
    pgHead = new QTabWidget(ClientArea());
    pgHead->setObjectName(QStringLiteral("pgHead"));
    layout->addWidget(pgHead, 1);
    tbsHead1 = new QWidget;
    tbsHead1->setObjectName(QStringLiteral("tbsHead1"));
    pgHead->addTab(tbsHead1, text("详细字段"));
    tbsUDF = new QWidget;
    tbsUDF->setObjectName(QStringLiteral("tbsUDF"));
    pgHead->addTab(tbsUDF, text("自定义信息"));
    tbsBrowse = new QWidget;
    tbsBrowse->setObjectName(QStringLiteral("tbsBrowse"));
    pgHead->addTab(tbsBrowse, text("信息浏览"));

    // The user-defined fields: twelve texts, twelve numbers, twelve choices, scrolled so that they do not
    // make every page as high as they are.
    auto* udfScroll = new QScrollArea(tbsUDF);
    udfScroll->setWidgetResizable(true);
    udfScroll->setFrameShape(QFrame::NoFrame);
    auto* udfPanel = new QWidget;
    udfPanel->setObjectName(QStringLiteral("pnlUDF"));
    udfScroll->setWidget(udfPanel);
    auto* udfPage = new QVBoxLayout(tbsUDF);
    udfPage->setContentsMargins(0, 0, 0, 0);
    udfPage->addWidget(udfScroll);
    auto* udfLayout = new QGridLayout(udfPanel);
    // Running caption number, shared across both edit ranges so captions run 1 to 24 whatever the
    // field numbers are.
    int caption = 1;
    // Two ranges of field numbers, 1-12 and 51-62; all edits start hidden and
    // BindUserDefinedFields shows only those whose field exists in cdsMain.
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62}) {
        auto* edit = new TQvBtnDBEdit(udfPanel);
        edit->setObjectName(QStringLiteral("ed") + udfName(n));
        edit->BoundLabel().SetCaption(text("自定义项%1").arg(caption++));
        edit->setVisible(false);
        // caption was already incremented, so caption - 2 is the zero-based position: the 13th
        // edit (UDF51) leaves caption at 14, giving row 12 % 12 = 0 and column 12 / 12 = 1, so the
        // second range fills column 1 beside the first.
        udfLayout->addWidget(edit, (caption - 2) % 12, (caption - 2) / 12);
    }
    // One combo per field of the first range, placed in column 2 of the same grid, bound to the
    // same field name as its edit.
    for (int n = 1; n <= 12; ++n) {
        auto* combo = new TQvDBComboBox(udfPanel);
        combo->setObjectName(QStringLiteral("cbo") + udfName(n));
        combo->BoundLabel().SetCaption(text("自定义项%1").arg(n));
        combo->setVisible(false);
        udfLayout->addWidget(combo, n - 1, 2);
    }

    auto* browseLayout = new QVBoxLayout(tbsBrowse);
    browseLayout->setContentsMargins(0, 0, 0, 0);
    gdHead = new TFDBGrid(tbsBrowse);
    gdHead->setObjectName(QStringLiteral("gdHead"));
    gdHead->SetReadOnly(true);
    gdHead->setSelectionMode(QAbstractItemView::ExtendedSelection);
    browseLayout->addWidget(gdHead);
    // The form filters the viewport's mouse events so eventFilter can show link hints and follow
    // Ctrl+clicks; mouse tracking makes moves arrive without a pressed button.
    gdHead->viewport()->installEventFilter(this);
    gdHead->viewport()->setMouseTracking(true);
    // Reuses a source already named dsMain among the form's children; otherwise the grid gets its
    // own placeholder so it always has a data source.
    if (dataset::DataSource* design = findChild<dataset::DataSource*>(QStringLiteral("dsMain")); design)
        gdHead->SetDataSource(design);
    else {
        // Stands for the data module's source until the form connects and binds its controls to it.
        auto* placeholder = new dataset::DataSource(this);
        placeholder->setObjectName(QStringLiteral("dsMain"));
        gdHead->SetDataSource(placeholder);
    }

    // Connects a button's clicked or an action's triggered signal to a member handler wrapped in
    // RunCommand; a sender of any other type is left unconnected.
    const auto bind = [this](QObject* sender, void (TfrmSingle::*handler)()) {
        const auto run = [this, handler] { RunCommand(objectName(), [this, handler] { (this->*handler)(); }); };
        if (auto* button = qobject_cast<QToolButton*>(sender))
            connect(button, &QToolButton::clicked, this, run);
        else if (auto* action = qobject_cast<QAction*>(sender))
            connect(action, &QAction::triggered, this, run);
    };
    bind(btnOK, &TfrmSingle::miOKClick);
    bind(miOK, &TfrmSingle::miOKClick);
    bind(btnCancel, &TfrmSingle::miCancelClick);
    bind(miCancel, &TfrmSingle::miCancelClick);
    bind(miTable2Excel, &TfrmSingle::miTable2ExcelClick);
    bind(miTable2Excel2, &TfrmSingle::miTable2Excel2Click);
    bind(miBBSelectAll, &TfrmSingle::miBBSelectAllClick);
    bind(miBBUnSelectAll, &TfrmSingle::miBBUnSelectAllClick);
    bind(miCacl, &TfrmSingle::miCaclClick);
    bind(btnCalc, &TfrmSingle::miCaclClick);
    bind(miOptions, &TfrmSingle::miOptionsClick);
    // The batch menu's entries are re-evaluated each time it opens, so their state reflects the
    // current edit mode and report.
    connect(mnBatch, &QMenu::aboutToShow, this, [this] { RunCommand(objectName(), [this] { UpdateBatchMenu(); }); });
    connect(pgHead, &QTabWidget::currentChanged, this,
            [this](int index) { RunCommand(objectName(), [this, index] { ChangePage(index); }); });
    connect(gdHead->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunCommand(objectName(), [this, column] { gdHeadTitleButtonClick(column); }); });
    connect(gdHead, &QAbstractItemView::doubleClicked, this,
            [this] { RunCommand(objectName(), [this] { gdHeadDblClick(); }); });
}

void TfrmSingle::DoCreate()
{
    TfrmBase::DoCreate();
}

TMT_Doc* TfrmSingle::LayoutDocument()
{
    return &MT_Doc();
}

// True only when the grid shows this very dataset and its current row is in the grid's selection;
// a missing selection model or another dataset gives false.
bool TfrmSingle::RowSelected(const ClientDataSet& dataSet) const
{
    const QItemSelectionModel* selection = gdHead->selectionModel();
    if (!selection || gdHead->DataSet() != &dataSet)
        return false;
    return selection->isRowSelected(gdHead->Model()->CurrentRow(), QModelIndex());
}

bool TfrmSingle::BrowsePageShown() const
{
    return pgHead->currentWidget() == tbsBrowse;
}

void TfrmSingle::RefreshHeadGrid()
{
    gdHead->viewport()->update();
}

// Looks up a combo by object name and copies its mapped items; returns false and leaves items
// unchanged when no such combo exists.
bool TfrmSingle::ComboItems(const QString& componentName, QStringList& items) const
{
    auto* combo = findChild<TQvDBComboBox*>(componentName);
    if (!combo)
        return false;
    items = combo->MappedItems();
    return true;
}

// Tests the dataset state itself, not EditModeValue: true only while cdsMain is in Edit or Insert.
bool TfrmSingle::editingRecord() const
{
    const TdmBase* dm = BaseModule();
    return dm && (dm->cdsMain->State() == DataSetState::Edit || dm->cdsMain->State() == DataSetState::Insert);
}

int TfrmSingle::browsePage() const
{
    return pgHead->indexOf(tbsBrowse);
}

// Runs after the base setup. Combos bound to writable cdsMain fields that are visible and enabled
// are added to the required fields as "cdsMain:<field>", skipping user-defined ones.
void TfrmSingle::SetupForm()
{
    TfrmBase::SetupForm();
    TdmSingle* dm = SingleModule();
    // Choices are required, except where the interface and the data are both Simplified.
    if (dm && !(QvConverter->UICodePage() == QLatin1String("936") && QvConverter->DBCodePage() == QLatin1String("936")))
        for (TQvDBComboBox* combo : findChildren<TQvDBComboBox*>()) {
            const dataset::Field* field = combo->Field();
            if (combo->objectName().contains(QLatin1String("cboUDF")) || !combo->isVisible() || !combo->isEnabled() ||
                !field || field->DataSet() != dm->cdsMain || field->ReadOnly())
                continue;
            AddRequiredFields(QStringLiteral("cdsMain:") + field->FieldName());
        }
    // The user-defined page stays hidden after setup, which the page-navigation code relies on
    // when skipping invisible tabs.
    pgHead->setTabVisible(pgHead->indexOf(tbsUDF), false);
    if (dm)
        dm->ApplyLocalCurrencyDigits();
    // Reads the colour-management and fast-input switches, with false and true as the defaults
    // when no setting is stored.
    ColorManaged = ReadInputSetting(QStringLiteral("InputSettings003"), QStringLiteral("IsColorManage"), false);
    FastInput = ReadInputSetting(QStringLiteral("InputSettings004"), QStringLiteral("FastInputEnabled"), true);
}

// Resets to the first page before computePageEnds, then hooks user-defined-field rules for the
// head group and binds the field edits; a new hook object replaces any earlier one.
void TfrmSingle::AfterConnect()
{
    TfrmBase::AfterConnect();
    pgHead->setCurrentIndex(0);
    // Must run after the controls exist and tab visibility is set, since the Enter-key navigation
    // in FormKeyPress reads the names it records.
    computePageEnds();
    if (TdmBase* dm = BaseModule()) {
        headUdf_ = std::make_unique<TUserDefinedFields>(*Brokers(), *dm->cdsMain, dm->MainTable);
        headUdf_->Hook(Brokers()->ProgramID, udf::HeadGroup);
    }
    BindUserDefinedFields();
}

// Reads rule pairs (TJ003, TJ005) for the given program and group, pairs the i-th row with the
// i-th value, and lets a temporary TUserDefinedFields compute the record from them.
void TfrmSingle::ApplyUDFRulesFromOther(const QString& program, const QString& group, ClientDataSet& dataSet,
                                        const QStringList& values)
{
    const auto quote = [](const QString& text) {
        return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    };
    const Variant rows =
        Brokers()->CallCounter(QStringLiteral("SimpleSql"),
                               VarArrayOf({QStringLiteral(" SELECT TJ003,TJ005 FROM ADMTJ ADMTJ  WHERE TJ002 = ") +
                                               quote(group) + QStringLiteral(" AND TJ001 = ") + quote(program),
                                           QStringLiteral("TJ003,TJ005"), Brokers()->Database, QStringLiteral("N")}));
    QStringList mapped;
    const QVariantList list = rows.toList();
    // Each entry reads "other.<TJ003><TJ005>=<value>"; when values has fewer entries than rows,
    // value(i) yields an empty string for the rest.
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariantList row = list.at(i).toList();
        mapped << QStringLiteral("other.") + VarToStr(row.value(0)) + VarToStr(row.value(1)) + QLatin1Char('=') +
                      values.value(i);
    }
    TUserDefinedFields(*Brokers(), dataSet, BaseModule() ? BaseModule()->MainTable : QString())
        .ComputeRecord(program, group, mapped);
}

// Records, for every non-browse page, the name of its last focusable control, and takes the last
// such name on a visible page as LastInputControl.
void TfrmSingle::computePageEnds()
{
    PageEndControls.clear();
    LastInputControl.clear();
    for (int page = 0; page < pgHead->count(); ++page) {
        QWidget* sheet = pgHead->widget(page);
        if (sheet == tbsBrowse)
            continue;
        // The last control of the page in tab order that takes the focus.
        QWidget* last = nullptr;
        // Walks the whole focus chain from the form, keeping the last widget that lies on this
        // page, accepts Tab focus and is not hidden, so the result follows tab order rather than
        // layout.
        for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
            if (sheet->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->isHidden())
                last = w;
        // Unnamed controls are skipped because FormKeyPress matches controls by object name. Later
        // visible pages overwrite LastInputControl, so it ends on the last visible page.
        if (last && !last->objectName().isEmpty()) {
            PageEndControls << last->objectName();
            if (pgHead->isTabVisible(page))
                LastInputControl = last->objectName();
        }
    }
}

// Binds each user-defined field that has both an edit and a cdsMain field, for numbers 1 to 100,
// shows its edit, hides the field from grids and gives field, edit and combo the same label.
void TfrmSingle::BindUserDefinedFields()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    int bound = 0;
    for (int n = 1; n <= 100; ++n) {
        const QString name = udfName(n);
        auto* edit = findChild<TQvBtnDBEdit*>(QStringLiteral("ed") + name);
        dataset::Field* field = dm->cdsMain->FindField(name);
        // Only numbers with a built edit and a dataset field count; with edits for 1-12 and 51-62,
        // other numbers are always skipped.
        if (!edit || !field)
            continue;
        edit->SetDataSource(dm->dsMain);
        edit->SetDataField(name);
        edit->setVisible(true);
        field->SetVisible(false);
        auto* combo = findChild<TQvDBComboBox*>(QStringLiteral("cbo") + name);
        if (combo) {
            combo->SetDataSource(dm->dsMain);
            combo->SetDataField(name);
            // Keeps the combo's y and shifts its x to -1000 while it stays bound to the field.
            combo->move(-1000, combo->y());
        }
        // The label table is fetched from the server once per form, on the first field actually
        // bound, and reused for later fields and later calls.
        if (!udfLabelsRead_) {
            udfLabelsRead_ = true;
            Brokers()->QueryData(QStringLiteral("ADMMD"), QStringLiteral("03"), udfLabels_,
                                 VarArrayOf({Brokers()->ServerValue(QStringLiteral("M11_TABLE"))}));
        }
        ++bound;
        // Chooses which label column to read: column 1 for the two code pages listed, column 2
        // otherwise. When several rows match the name, the last one wins.
        const QString page = Brokers()->ClientCodePage();
        const bool chinese = page == QLatin1String("950") || page == QLatin1String("936");
        QString label;
        for (const QVariant& row : udfLabels_.toList()) {
            const QVariantList columns = row.toList();
            if (VarToStr(columns.value(0)).trimmed() == name)
                label = VarToStr(columns.value(chinese ? 1 : 2)).trimmed();
        }
        // Falls back to a resource text whose %d is replaced by the count of bound fields so far;
        // if UDF01 and UDF51 are the only bound fields, UDF51 gets number 2.
        if (label.isEmpty()) {
            GetResText(QStringLiteral("TfrmSingle"), QStringLiteral("sUdfFieldDisplay"), label, true,
                       text("自定义项%d"));
            label.replace(QLatin1String("%d"), QString::number(bound));
        }
        field->SetDisplayLabel(label);
        edit->BoundLabel().SetCaption(label);
        if (combo)
            combo->BoundLabel().SetCaption(label);
    }
}

// After base initialisation, loads the record named by StartKey (unless the start action is 11,
// which passes StartKey to ImportData instead) and then performs the start action.
void TfrmSingle::InitForm()
{
    TfrmBase::InitForm();
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    // A failed initial query is logged and rethrown, so the start action is not attempted on a
    // record that could not be loaded.
    if (!StartKey.isEmpty() && StartAction != 11) {
        try {
            QueryWith(*dm->cdsMain, StartKey, QString());
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("Class BaseCF-476"), QString::fromUtf8(e.what()), QStringLiteral("D"));
            throw;
        }
    }
    switch (StartAction) {
    case 1: DoAdd(true); break;
    case 3: DoModify(); break;
    case 5:
        // Printing needs a report; this window has none.
        break;
    case 7: AddWithPresets(StartParam); break;
    case 8: ModifyWithPresets(StartParam); break;
    case 11: ImportData(StartKey); break;
    default: break;
    }
}

bool TfrmSingle::DoAdd()
{
    return DoAdd(true);
}

// reset clears the values the data module keeps between additions; DoSave passes false to start
// the next record with them kept.
bool TfrmSingle::DoAdd(bool reset)
{
    TdmSingle* dm = SingleModule();
    if (reset && dm)
        dm->ResetKeptValues();
    pgHead->setCurrentIndex(0);
    const bool added = TfrmBase::DoAdd();
    // Focus goes to FirstAddControl only when it is named, found, enabled and visible; otherwise
    // focus stays where the base add left it.
    if (QWidget* first = FirstAddControl.isEmpty() ? nullptr : findChild<QWidget*>(FirstAddControl);
        first && first->isEnabled() && first->isVisible())
        first->setFocus(Qt::OtherFocusReason);
    return added;
}

// Leaves the browse page, or any page when FocusFirstPage is set, so editing starts on the first
// page.
bool TfrmSingle::DoModify()
{
    if (FocusFirstPage || pgHead->currentWidget() == tbsBrowse)
        pgHead->setCurrentIndex(0);
    // Row colours are reset before editing when colour management is on.
    if (ColorManaged)
        ResetRowColors();
    const bool modifying = TfrmBase::DoModify();
    if (QWidget* first = FirstModifyControl.isEmpty() ? nullptr : findChild<QWidget*>(FirstModifyControl);
        modifying && first && first->isEnabled() && first->isVisible())
        first->setFocus(Qt::OtherFocusReason);
    return modifying;
}

// Both preset entry points set CloseDataOnCancel, so a successful save closes the window; the
// presets are handed to the data module before the add or modify begins.
bool TfrmSingle::AddWithPresets(const Variant& values)
{
    CloseDataOnCancel = true;
    if (TdmSingle* dm = SingleModule())
        dm->PresetValues = values;
    return DoAdd(true);
}

bool TfrmSingle::ModifyWithPresets(const Variant& values)
{
    CloseDataOnCancel = true;
    if (TdmSingle* dm = SingleModule())
        dm->PresetValues = values;
    return DoModify();
}

// Posts a pending edit, runs the new-record step when EditModeValue is 2, and saves cdsMain. The
// outcome is stored in NoSave, and on success the next state depends on CloseDataOnCancel and
// KeepOnAdd.
bool TfrmSingle::DoSave()
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return false;
    bool saved = false;
    try {
        if (editingRecord())
            dm->cdsMain->Post();
        if (EditModeValue == 2)
            dm->BeforeSaveNew();
        saved = dm->SaveData(*dm->cdsMain);
    } catch (const SilentAbort&) {
        // The check before saving has told the user why.
        NoSave = true;
        return false;
    } catch (const std::exception& e) {
        WriteLog(objectName(), QString::fromUtf8(e.what()), QStringLiteral("D"));
        saved = false;
    }
    // Any other exception is logged and treated as a failed save, so NoSave ends true and the
    // error message below is shown.
    NoSave = !saved;
    if (!saved) {
        Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000008"), {}, 936, false);
        // After a failed save the record is put back into Edit so the user can correct it, unless
        // the dataset is closed or still editing.
        if (dm->cdsMain->Active() && !editingRecord())
            dm->cdsMain->Edit();
        return false;
    }
    // After a preset add or modify the window closes; an addition with KeepOnAdd starts another
    // one keeping values; otherwise the form returns to mode 0.
    if (CloseDataOnCancel) {
        SetEditMode(0);
        Close();
    } else if (EditModeValue == 2 && KeepOnAdd) {
        DoAdd(false);
    } else {
        SetEditMode(0);
    }
    return true;
}

// Reads the default row limit from SYS151, opens the query-by-example dialog and runs the chosen
// condition and order; the window ends on the browse page whether or not the dialog was confirmed.
bool TfrmSingle::DoQuery()
{
    bool number = false;
    // A value that does not parse as an integer stops the query with an exception before the
    // dialog opens.
    const int rows = Brokers()->GetSysValue(QStringLiteral("SYS151")).toInt(&number);
    if (!number)
        throw Exception(text("系统参数SYS151(查询笔数)不是数字"));
    TQueryByExample* dialog = QueryDialog();
    if (!dialog) {
        ReportUnavailable(text("查询"));
        return true;
    }
    dialog->SetDefaultRowLimit(rows);
    QString condition, order;
    if (dialog->ShowQuery(condition, order))
        RunQuery(condition, order);
    // Shown even when the user cancels, so the grid with the current rows has focus afterwards.
    pgHead->setCurrentIndex(browsePage());
    gdHead->setFocus(Qt::OtherFocusReason);
    return true;
}

// Creates the dialog on first use only when a factory is registered and the module is a TdmSingle;
// otherwise returns null, which callers treat as the query being unavailable.
TQueryByExample* TfrmSingle::QueryDialog()
{
    if (!queryDialog_ && QueryByExampleFactory() && SingleModule()) {
        // A child widget of the window: freed with it.
        queryDialog_ = QueryByExampleFactory()(this);
        queryDialog_->OnSchemesChanged = [this] { UpdateSchemeMenu(); };
        // A renamed scheme renames the matching entries of the scheme menu in place, so the menu
        // need not be rebuilt.
        queryDialog_->OnSchemeRenamed = [this](const QString& from, const QString& to) {
            for (QAction* item : mnCondition ? mnCondition->actions() : QList<QAction*>())
                if (item->text() == from)
                    item->setText(to);
        };
        SetQuerySources(*queryDialog_);
    }
    return queryDialog_;
}

// Requires SingleModule() to be non-null; QueryDialog checks this before calling. SqlType != 0 is
// passed as a flag.
void TfrmSingle::SetQuerySources(TQueryByExample& dialog)
{
    TdmSingle* dm = SingleModule();
    dialog.SetHeadSource(dm->cdsMain, dm->MainTable, SqlType != 0, dm->MainSelectList, dm->KeyFields());
}

// Rebuilds the drop-down of saved query schemes under the query button, creating the menu on first
// call and leaving it empty when there is no module or dialog.
void TfrmSingle::UpdateSchemeMenu()
{
    TdmSingle* dm = SingleModule();
    if (!mnCondition) {
        mnCondition = new QMenu(btnQuery);
        mnCondition->setObjectName(QStringLiteral("mnCondition"));
    }
    mnCondition->clear();
    if (dm && QueryDialog()) {
        // The server reloads the saved-condition table for this user and program before
        // cdsSaveCondition is closed and reopened, so the menu lists current rows.
        OleCall(dm->AppServer, QStringLiteral("LoadTable"), {VarArrayOf({Brokers()->UserID, Brokers()->ProgramID})});
        ClientDataSet* saved = dm->cdsSaveCondition;
        saved->Close();
        saved->Open();
        int index = 0;
        for (saved->First(); !saved->Eof(); saved->Next()) {
            const QString name = saved->FieldByName(QStringLiteral("NCONDITION"))->AsString().trimmed();
            QAction* item = mnCondition->addAction(QvConverter->TextToUi(name));
            item->setObjectName(QStringLiteral("mnu%1").arg(index++));
            connect(item, &QAction::triggered, this,
                    [this, name] { RunCommand(objectName(), [this, name] { RunScheme(name); }); });
        }
    }
    // With schemes, the button shows a separate arrow for the menu; without them the menu is
    // removed so the button only queries.
    const bool schemes = !mnCondition->isEmpty();
    btnQuery->setMenu(schemes ? mnCondition : nullptr);
    btnQuery->setPopupMode(schemes ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
}

// Runs the first saved scheme whose name, creator and program match the current user and program;
// with no match nothing is queried, but the browse page still shows.
void TfrmSingle::RunScheme(const QString& name)
{
    TdmSingle* dm = SingleModule();
    if (!dm || !QueryDialog())
        return;
    ClientDataSet* saved = dm->cdsSaveCondition;
    for (saved->First(); !saved->Eof(); saved->Next()) {
        if (saved->FieldByName(QStringLiteral("NCONDITION"))->AsString().trimmed() != name ||
            saved->FieldByName(QStringLiteral("CREATOR"))->AsString().trimmed() != Brokers()->UserID ||
            saved->FieldByName(QStringLiteral("PROGRAMME"))->AsString().trimmed() != Brokers()->ProgramID)
            continue;
        queryDialog_->LoadScheme(saved->FieldByName(QStringLiteral("ActivePage"))->AsInteger(),
                                 saved->FieldByName(QStringLiteral("VCONDITION"))->AsString());
        QString condition, order;
        queryDialog_->GetCondition(condition, order);
        RunQuery(condition, order);
        break;
    }
    pgHead->setCurrentIndex(browsePage());
    gdHead->setFocus(Qt::OtherFocusReason);
}

// Limits the row count on the server when SqlType is 0, runs the query on cdsMain and returns to
// mode 0. Errors are shown to the user and not rethrown.
void TfrmSingle::RunQuery(const QString& condition, const QString& order)
{
    TdmSingle* dm = SingleModule();
    if (!dm)
        return;
    try {
        WaitCursor wait;
        // Uses queryDialog_ directly; callers reach this only after QueryDialog() returned a
        // dialog.
        if (SqlType == 0)
            OleCall(dm->AppServer, QStringLiteral("SetTopRow"), {queryDialog_->GetRowLimit()});
        QueryWith(*dm->cdsMain, ConditionHook(condition), order);
        SetEditMode(0);
    } catch (const std::exception& e) {
        QvConverter->ShowMessageDialog(QvConverter->TextToUi(QString::fromUtf8(e.what())), dialogs::MessageKind::Error,
                                       {dialogs::mrOk});
        Brokers()->ShowMsg(QStringLiteral("W"), QStringLiteral("000001"), {});
    }
}

// Shows the error message with the feature name inserted into the "not installed" text.
void TfrmSingle::ReportUnavailable(const QString& what)
{
    Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000032"), {text("%1功能尚未安装。").arg(what)}, 936, false);
}

void TfrmSingle::miOKClick()
{
    DoSave();
}

void TfrmSingle::miCancelClick()
{
    DoCancel(true);
}

void TfrmSingle::miTable2ExcelClick()
{
    if (TdmSingle* dm = SingleModule())
        dm->ExportToExcel(dm->cdsMain, this, true);
}

void TfrmSingle::miTable2Excel2Click()
{
    if (TdmSingle* dm = SingleModule())
        dm->ExportToXlsFile(dm->cdsMain, this);
}

void TfrmSingle::miCaclClick()
{
    Brokers()->Calculate(QString());
}

// A hook that other code may assign; while it stays null, the options command reports the feature
// as unavailable.
std::optional<TInputOptions> (*TfrmSingle::OptionsDialog)(TfrmSingle& form) = nullptr;

// Applies the options returned by the dialog to the form and the data module; a dialog that
// returns no value changes nothing.
void TfrmSingle::miOptionsClick()
{
    if (!OptionsDialog) {
        ReportUnavailable(text("选项"));
        return;
    }
    const std::optional<TInputOptions> options = OptionsDialog(*this);
    if (!options)
        return;
    KeepOnAdd = options->KeepOnAdd;
    FocusFirstPage = options->FocusPageOne;
    // Switching colours on takes effect when the program is opened again; off takes effect at once.
    if (ColorManaged && !options->ColorManage) {
        ColorManaged = false;
        btnColorQuery->setVisible(false);
    }
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    dm->MoneyFieldAutoZero = options->MoneyAutoZero;
    dm->MoneyFieldThousand = options->MoneyThousand;
    dm->QuantityFieldAutoZero = options->QuantityAutoZero;
    dm->QuantityFieldThousand = options->QuantityThousand;
    // Every control shows its field again, with the new number formats.
    for (dataset::DataSource* source : dm->findChildren<dataset::DataSource*>()) {
        dataset::ClientDataSet* dataSet = source->DataSet();
        // Detaching and reattaching each source makes its controls redisplay their fields with the
        // new money and quantity formats.
        source->SetDataSet(nullptr);
        source->SetDataSet(dataSet);
    }
}

// Batch printing needs an assigned report and an enabled print button; selecting all or none also
// requires mode 0, and the multi-select column is shown only then.
void TfrmSingle::UpdateBatchMenu()
{
    const bool print = ReportAssigned && btnPrint->isEnabled();
    miBBPrint->setEnabled(print);
    const bool select = EditModeValue == 0 && print;
    miBBSelectAll->setEnabled(select);
    miBBUnSelectAll->setEnabled(select);
    if (TdmSingle* dm = SingleModule())
        dm->SetMultiSelectVisible(select);
}

void TfrmSingle::miBBSelectAllClick()
{
    TdmBase* dm = BaseModule();
    pgHead->setCurrentWidget(tbsBrowse);
    // Fetching on scroll is switched off while all rows are selected and then restored to its
    // earlier value, not simply switched back on.
    const bool fetch = dm ? dm->FetchOnScroll : false;
    if (dm)
        dm->FetchOnScroll = false;
    gdHead->selectAll();
    if (dm)
        dm->FetchOnScroll = fetch;
}

void TfrmSingle::miBBUnSelectAllClick()
{
    gdHead->clearSelection();
}

// Enables commands from the base state plus this form's rules: printing needs rows, mode 0, an
// assigned report and right 4; save and cancel need an edit mode; export needs rows and mode 0.
void TfrmSingle::UpdateCommandStates()
{
    TfrmBase::UpdateCommandStates();
    TdmBase* dm = BaseModule();
    const bool rows = dm && dm->cdsMain->Active() && !dm->cdsMain->IsEmpty();
    const bool print = btnPrint->isEnabled() && ReportAssigned && EditModeValue == 0 && rows && Rights.Contains(4);
    // The list mixes a widget and actions, so each item is cast to the type that owns setEnabled.
    for (QObject* c : std::initializer_list<QObject*>{btnPrint, miPrint, miPreview, miVoucherFormats}) {
        if (auto* w = qobject_cast<QWidget*>(c))
            w->setEnabled(print);
        else
            static_cast<QAction*>(c)->setEnabled(print);
    }
    const bool editing = EditModeValue != 0;
    btnOK->setEnabled(editing);
    miOK->setEnabled(editing);
    btnCancel->setEnabled(editing);
    miCancel->setEnabled(editing);
    miTable2Excel->setEnabled(!editing && rows);
    miTable2Excel2->setEnabled(!editing && rows);
    UpdateBatchMenu();
    // The browse page is hidden while a record is added or modified and shown again in mode 0.
    pgHead->setTabVisible(browsePage(), EditModeValue == 0);
    // Asked before the window shows too, so the button's own visibility on the bar counts.
    btnColorQuery->setEnabled(btnQuery->isEnabled() && btnQuery->isVisibleTo(ToolBar1));
}

// kind 1 counts as not editing. Buttons on head pages follow that, controls bound to key fields
// are disabled when kind is 2, and pages are enabled from Powers.
void TfrmSingle::ShowModeText(int kind)
{
    const bool editing = kind != 1;
    TdmBase* dm = BaseModule();
    // Buttons on the head pages work only while a record is edited.
    for (int page = 0; page < pgHead->count(); ++page)
        if (pgHead->widget(page) != tbsBrowse)
            for (QToolButton* button : pgHead->widget(page)->findChildren<QToolButton*>())
                button->setEnabled(editing);
    for (QToolButton* button : pnlHead->findChildren<QToolButton*>())
        button->setEnabled(editing);
    if (dm) {
        for (QString key : dm->KeyFields().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Reduces each key entry to a bare field name: "X.K1 D" becomes "X.K1" after the first
            // word is taken and "K1" after the last dot, then is compared without case.
            key = key.trimmed().section(QLatin1Char(' '), 0, 0);
            key = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1);
            for (QWidget* control : findChildren<QWidget*>())
                if (const dataset::Field* field = BoundField(control);
                    field && field->DataSet() == dm->cdsMain &&
                    field->FieldName().compare(key, Qt::CaseInsensitive) == 0)
                    control->setEnabled(kind != 2);
        }
    }
    const bool recordEdited = editing;
    // Head pages up to index 14 are enabled only while editing and when Powers contains their
    // index; the browse page is enabled only when not editing.
    for (int page = 0; page < pgHead->count(); ++page) {
        QWidget* sheet = pgHead->widget(page);
        if (sheet == tbsBrowse)
            sheet->setEnabled(!editing);
        else if (page <= 14)
            sheet->setEnabled(recordEdited && Powers.Contains(page));
    }
    pnlHead->setEnabled(Powers.Contains(0) && recordEdited);
    TfrmBase::ShowModeText(kind);
    // A page closed under the focus leaves the keys to the page control.
    if (isVisible() && (!focusWidget() || !focusWidget()->isEnabled()))
        pgHead->setFocus(Qt::OtherFocusReason);
}

// Vetoes some tab changes by switching back to the previous page. The switching_ flag stops the
// reverting setCurrentIndex, which emits currentChanged again, from being handled as a new change.
void TfrmSingle::ChangePage(int index)
{
    if (switching_)
        return;
    int undoTo = -1;
    if (EditModeValue != 0 && FocusFirstPage && index == browsePage())
        undoTo = previousPage_;
    else if (index >= 1 && index <= 14 && index != browsePage() && Powers.Contains(15 + index))
        undoTo = previousPage_;
    // E.g. while editing with FocusFirstPage set, previousPage_ is 0 and the user picks the browse
    // tab: the tab control is put back to 0 and previousPage_ is left unchanged.
    if (undoTo >= 0 && undoTo != index) {
        switching_ = true;
        pgHead->setCurrentIndex(undoTo);
        switching_ = false;
        return;
    }
    previousPage_ = index;
}

// After the base query, the main dataset's current index field names are kept as the module's
// DefaultOrder.
void TfrmSingle::QueryWith(ClientDataSet& dataSet, const QString& condition, const QString& order)
{
    TfrmBase::QueryWith(dataSet, condition, order);
    TdmSingle* dm = SingleModule();
    if (dm && &dataSet == dm->cdsMain)
        dm->DefaultOrder = dataSet.IndexFieldNames();
}

// A click on a column title sorts the module's data by that column's field, if the column maps to
// a field.
void TfrmSingle::gdHeadTitleButtonClick(int column)
{
    TdmSingle* dm = SingleModule();
    const dataset::Field* field = gdHead->Model()->FieldAt(column);
    if (dm && field)
        dm->SortBy(field->FieldName());
}

void TfrmSingle::gdHeadDblClick()
{
    const dataset::Field* field = gdHead->Model()->FieldAt(gdHead->currentIndex().column());
    // A double-click on the MultiSelected column stays on the browse page; any other cell opens
    // the first page for the current record.
    if (field && field->FieldName() == QLatin1String("MultiSelected"))
        return;
    pgHead->setCurrentIndex(0);
}

// Joins the current values of the key fields, table prefixes removed, with "||"; keys "A,B" with
// values X and 1 give "X||1". A missing field adds an empty part.
QString TfrmSingle::DocumentKeyText() const
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return {};
    QStringList values;
    for (QString key : dm->KeyFields().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        key = key.trimmed();
        key = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1);
        const dataset::Field* field = dm->cdsMain->FindField(key);
        values << (field ? field->AsString() : QString());
    }
    // This text is the KeyValues stored for attachments and is what AttachedKeys and
    // HasAttachments compare against.
    return values.join(QLatin1String("||"));
}

bool TfrmSingle::DoDelete(bool ask)
{
    // Taken before the base delete, while the record being deleted is still current.
    const QString key = DocumentKeyText();
    if (!TfrmBase::DoDelete(ask))
        return false;
    try {
        const QString statement = QStringLiteral(" DELETE FROM ATTACH  WHERE Parent = '") + Brokers()->ProgramID +
                                  QStringLiteral("' ") + QStringLiteral("       AND CompanyID = '") +
                                  Brokers()->CompanyID + QStringLiteral("' ") +
                                  QStringLiteral("       AND KeyValues = '") +
                                  QString(key).replace(QLatin1Char('\''), QLatin1String("''")) + QStringLiteral("' ");
        Brokers()->CallCounter(QStringLiteral("TransactionSQL"), VarArrayOf({VarArrayOf({statement}), QString()}));
    } catch (const std::exception& e) {
        // The document is gone; attachment rows left behind are only unreachable.
        WriteLog(objectName(), QString::fromUtf8(e.what()), QStringLiteral("D"));
    }
    // Drops the deleted key from the cached list and notifies RecordScrolled for the record now
    // current.
    AttachedKeys.removeAll(key);
    if (TdmBase* dm = BaseModule())
        RecordScrolled(*dm->cdsMain);
    return true;
}

// Caches the distinct attachment keys for this program and company, sorted, so HasAttachments
// needs no server call per record.
void TfrmSingle::LoadAttachedKeys()
{
    AttachedKeys.clear();
    const Variant rows = Brokers()->CallCounter(
        QStringLiteral("SimpleSql"),
        VarArrayOf({QStringLiteral(" SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = '") + Brokers()->ProgramID +
                        QStringLiteral("' AND CompanyID = '") + Brokers()->CompanyID + QLatin1Char('\''),
                    QStringLiteral("KeyValues"), Brokers()->Database, QStringLiteral("N")}));
    for (const QVariant& row : rows.toList())
        AttachedKeys << VarToStr(row.toList().value(0));
    AttachedKeys.sort();
}

bool TfrmSingle::HasAttachments() const
{
    return AttachedKeys.contains(DocumentKeyText());
}

void TfrmSingle::OpenAttachments()
{
    TdmBase* dm = BaseModule();
    // Not offered while a new record is being added, nor in other modes except 1 when cdsMain has
    // no rows.
    if (!AttachmentsEnabled || !dm || EditModeValue == 2)
        return;
    if (EditModeValue != 1 && dm->cdsMain->IsEmpty())
        return;
    // Creates the automation object by the class name given, initialises it with company, user,
    // program, the current key text and the key field list joined by "||", and shows it modally
    // over this window.
    Variant attachments = CreateOleObject(QStringLiteral("RezezeD.Class1"));
    OleCall(
        attachments, QStringLiteral("Init"),
        {VarArrayOf({Brokers()->CompanyID, Brokers()->UserID, Brokers()->ProgramID, DocumentKeyText(),
                     QString(dm->KeyFields()).replace(QLatin1Char(','), QLatin1String("||")), QStringLiteral("1")})});
    OleSet(attachments, QStringLiteral("ParentHandle"), WindowHandle());
    OleCall(attachments, QStringLiteral("ShowModal"));
}

// After the base show, loads link definitions, colour conditions and query schemes; colour and
// scheme failures are each caught separately so one does not stop the others.
void TfrmSingle::DoShow()
{
    TfrmBase::DoShow();
    LoadLinkPrograms();
    // A configuration that cannot be read leaves the window without colours; the user is told why.
    try {
        LoadColorConditions();
    } catch (const std::exception& e) {
        dialogs::ShowError(QString::fromUtf8(e.what()));
    }
    try {
        UpdateSchemeMenu();
    } catch (const std::exception& e) {
        // Without its schemes the query button still queries.
        WriteLog(objectName(), QString::fromUtf8(e.what()), QStringLiteral("D"));
    }
    // The close is queued with a zero delay so it runs after the show has finished.
    if (ImportDone)
        QTimer::singleShot(0, this, [this] { Close(); });
}

// The window is always freed on close, and ReturnCode is 1 after a preset add or modify (start
// actions 7 and 8) and 2 otherwise.
void TfrmSingle::DoClose(TCloseAction& action)
{
    action = TCloseAction::caFree;
    TfrmBase::DoClose(action);
    ReturnCode = StartAction == 7 || StartAction == 8 ? 1 : 2;
}

// Handles page keys before the base class: Ctrl+Shift+Tab or Ctrl+PageUp moves back, Ctrl+Tab or
// Ctrl+PageDown moves forward, and Enter in the browse grid opens the first page. Each handled key
// is cleared to 0.
void TfrmSingle::FormKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool back =
        (ctrl && modifiers.testFlag(Qt::ShiftModifier) && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) ||
        (ctrl && key == Qt::Key_PageUp);
    const bool forward =
        (ctrl && !modifiers.testFlag(Qt::ShiftModifier) && key == Qt::Key_Tab) || (ctrl && key == Qt::Key_PageDown);
    const int current = pgHead->currentIndex();
    const bool editing = editingRecord();
    if (back) {
        // E.g. pages 0 detail, 1 hidden UDF, 2 browse: editing on page 0, the search starts at 1,
        // finds it hidden and stops at 0, so focus stays on page 0; not editing on page 0, target
        // is -1 and nothing changes.
        int target = current - 1;
        if (editing && current == 0) {
            // The last visible page before the browse page.
            for (target = browsePage() - 1; target > 0 && !pgHead->isTabVisible(target); --target) {
            }
        }
        while (target >= 0 && !pgHead->isTabVisible(target))
            --target;
        if (target >= 0)
            pgHead->setCurrentIndex(target);
        key = 0;
        return;
    }
    if (forward) {
        // Forward skips hidden tabs and wraps to page 0 past the last tab, or when editing would
        // otherwise land on the browse page.
        int target = current + 1;
        while (target < pgHead->count() && !pgHead->isTabVisible(target))
            ++target;
        if (target >= pgHead->count() || (editing && target == browsePage()))
            target = 0;
        pgHead->setCurrentIndex(target);
        key = 0;
        return;
    }
    // Only when focus is inside a grid on the browse page; Enter elsewhere reaches the base
    // handler.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && pgHead->currentWidget() == tbsBrowse &&
        GridOf(QApplication::focusWidget())) {
        pgHead->setCurrentIndex(0);
        key = 0;
        return;
    }
    TfrmBase::FormKeyDown(key, modifiers);
}

// '+', '*' or '/' in a control bound to a numeric field opens the calculator instead of typing.
// Enter, while cdsMain is not browsing, moves through the form instead of being typed.
void TfrmSingle::FormKeyPress(QChar& key)
{
    QWidget* control = QApplication::focusWidget();
    if ((key == QLatin1Char('+') || key == QLatin1Char('*') || key == QLatin1Char('/')) && control) {
        const dataset::Field* field = BoundField(control);
        if (field && field->Storage() != dataset::StorageKind::Text && field->Storage() != dataset::StorageKind::Date &&
            field->Storage() != dataset::StorageKind::DateTime && field->Storage() != dataset::StorageKind::Time &&
            field->Storage() != dataset::StorageKind::Boolean) {
            key = QChar();
            calculate(control);
            return;
        }
    }
    TdmBase* dm = BaseModule();
    // Multi-line text editors and grids keep Enter for themselves.
    if (key == QLatin1Char('\r') && dm && dm->cdsMain->State() != DataSetState::Browse && control &&
        !control->inherits("QPlainTextEdit") && !control->inherits("QTextEdit") && !GridOf(control)) {
        key = QChar();
        const QString name = control->objectName();
        // Enter on the last input control saves; on the last control of another page it opens the
        // next visible page, never the browse page; elsewhere it moves to the next control.
        if (!name.isEmpty() && name == LastInputControl) {
            DoSave();
        } else if (!name.isEmpty() && PageEndControls.contains(name)) {
            int target = pgHead->currentIndex() + 1;
            while (target < pgHead->count() && !pgHead->isTabVisible(target))
                ++target;
            if (target < pgHead->count() && target != browsePage())
                pgHead->setCurrentIndex(target);
        } else {
            focusNextChild();
        }
        return;
    }
    TfrmBase::FormKeyPress(key);
}

// Starts the calculator from the line edit's text and writes a non-empty result back, into the
// bound field when there is one or into the edit's text when the control has no field.
void TfrmSingle::calculate(QWidget* control)
{
    QString current;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        current = edit->text();
    const QString result = Brokers()->Calculate(current);
    if (result.isEmpty())
        return;
    dataset::Field* field = BoundField(control);
    // An empty result leaves the control unchanged.
    if (!field) {
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(result);
        return;
    }
    QString value = result;
    // A percentage shows its value times a hundred.
    if (field->Text().endsWith(QLatin1Char('%')) && field->Text() != field->AsString()) {
        bool number = false;
        const double percent = result.toDouble(&number);
        if (number)
            value = QString::number(percent * 100, 'g', 15);
    }
    // E.g. a field displayed as a percentage and a result of 0.25 assigns "25".
    dataset::ForcedAssignment::Assign(field, value, true);
}

} // namespace qrv

namespace qrv {

namespace {

// Separator for the link field names joined into LinkPrograms; IsLinkField splits on the same
// character.
const QChar kLinkSeparator(3);

// Quotes text for the SQL strings below by doubling single quotes and wrapping the whole in single
// quotes: A'B becomes 'A''B'.
QString sqlText(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace

// Collects every distinct, non-blank MR004 and MR005 value defined for this program into
// LinkPrograms; on failure the list stays empty after being cleared.
void TfrmSingle::LoadLinkPrograms()
{
    LinkPrograms.clear();
    try {
        const Variant rows = Brokers()->CallCounter(
            QStringLiteral("SimpleSql"),
            VarArrayOf({QStringLiteral("SELECT MR004,MR005 FROM ADMMR WHERE MR001= ") + sqlText(Brokers()->ProgramID),
                        QStringLiteral("MR004,MR005"), Brokers()->Database, QStringLiteral("N")}));
        QStringList fields;
        for (const QVariant& row : rows.toList())
            for (const QVariant& column : row.toList())
                if (const QString name = VarToStr(column).trimmed(); !name.isEmpty() && !fields.contains(name))
                    fields << name;
        LinkPrograms = fields.join(kLinkSeparator);
    } catch (const std::exception& e) {
        // Without link definitions the grid simply has no links.
        WriteLog(objectName(), QString::fromUtf8(e.what()), QStringLiteral("D"));
    }
}

// Case-insensitive test against the stored names; an empty name is rejected first, since splitting
// an empty LinkPrograms yields one empty entry.
bool TfrmSingle::IsLinkField(const QString& fieldName) const
{
    return !fieldName.isEmpty() && LinkPrograms.split(kLinkSeparator).contains(fieldName, Qt::CaseInsensitive);
}

// Finds this program's link rows that mention the field, ordered by MR011, and opens the program
// of the first row not switched off. Returns false when the field is not a link or every row is
// switched off.
bool TfrmSingle::FollowGridLink(ClientDataSet& dataSet, const QString& fieldName)
{
    if (!IsLinkField(fieldName))
        return false;
    const Variant rows = Brokers()->CallCounter(
        QStringLiteral("SimpleSql"),
        VarArrayOf({QStringLiteral("SELECT * FROM ADMMR AS ADMMR  WHERE MR001=") + sqlText(Brokers()->ProgramID) +
                        QStringLiteral(" and (MR004=") + sqlText(fieldName) + QStringLiteral(" or MR005=") +
                        sqlText(fieldName) + QStringLiteral(")  order by MR011"),
                    QStringLiteral("MR002,MR003,MR004,MR005,MR006,MR007,MR008,MR009,MR010,MR011"), Brokers()->Database,
                    QStringLiteral("N")}));
    for (const QVariant& row : rows.toList()) {
        const QVariantList link = row.toList();
        // The row holds ADMMR's columns in order: MR003 the program, MR004/MR005 the fields of this record,
        // MR006/MR007 the fields they match there, MR009 a further condition, MR010 "N" for a link switched off.
        if (VarToStr(link.value(9)).trimmed() == QLatin1String("N"))
            continue;
        QStringList terms;
        // Pair 0 matches MR004 to MR006 and pair 1 MR005 to MR007; a pair is used only when the
        // source field exists here and the target is set. E.g. value A'B gives "G1 = 'A''B'".
        for (int pair = 0; pair < 2; ++pair) {
            const QString source = VarToStr(link.value(3 + pair)).trimmed();
            const QString target = VarToStr(link.value(5 + pair)).trimmed();
            const dataset::Field* field = source.isEmpty() ? nullptr : dataSet.FindField(source);
            if (field && !target.isEmpty())
                terms << target + QStringLiteral(" = ") + sqlText(field->AsString());
        }
        if (const QString extra = VarToStr(link.value(8)).trimmed(); !extra.isEmpty())
            terms << QLatin1Char('(') + extra + QLatin1Char(')');
        // The terms are joined with " and " and passed as the target program's condition; only the
        // first active row is followed.
        RunProgram(VarToStr(link.value(2)).trimmed(), terms.join(QLatin1String(" and ")));
        return true;
    }
    return false;
}

// Watches mouse moves and presses on the browse grid's viewport. A cell counts as a link in mode 0
// when its field is a link field and the cell text is not blank.
bool TfrmSingle::eventFilter(QObject* watched, QEvent* event)
{
    if (gdHead && watched == gdHead->viewport() &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = gdHead->indexAt(mouse->position().toPoint());
        const dataset::Field* field = index.isValid() ? gdHead->Model()->FieldAt(index.column()) : nullptr;
        const bool link = EditModeValue == 0 && field && IsLinkField(field->FieldName()) &&
                          !index.data().toString().trimmed().isEmpty();
        const bool ctrl = mouse->modifiers().testFlag(Qt::ControlModifier);
        if (event->type() == QEvent::MouseMove) {
            QString hint;
            if (link)
                GetResText(QStringLiteral("TfrmSingle"), QStringLiteral("sGridHint"), hint, true,
                           QString::fromUtf8("按住CTRL并单击鼠标以跟踪链接"));
            // A move off a link clears the tooltip; the pointing cursor shows only while Ctrl is
            // held over a link.
            gdHead->viewport()->setToolTip(hint);
            gdHead->viewport()->setCursor(link && ctrl ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if (link && ctrl && mouse->button() == Qt::LeftButton) {
            gdHead->setCurrentIndex(index);
            ClientDataSet* dataSet = gdHead->DataSet();
            const QString name = field->FieldName();
            // The dataset pointer and field name are captured by value for the deferred command,
            // and returning true keeps the grid from also handling the Ctrl+click.
            RunCommand(objectName(), [this, dataSet, name] {
                if (dataSet)
                    FollowGridLink(*dataSet, name);
            });
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

} // namespace qrv
