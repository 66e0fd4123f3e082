/*
 * Builds the document window's frame (menu bar, tool bar, a client area for descendants and a
 * five-panel status bar) and wires each tool button and menu item that has a handler through
 * runCommand. Enabling follows one path. ApplyRights and RecordScrolled fill the command flags
 * from Powers, then UpdateCommandStates combines those flags with the main dataset's state and the
 * Rights set. SetEditMode and ShowModeText put the mode into status panel 0 and re-run that
 * enabling, so every mode change also refreshes the commands.
 */
#include "forms/BaseCF.h"

#include "controls/FDBGrid.h"
#include "datamodules/BaseCD.h"
#include "datamodules/KnlBase.h"
#include "forms/BoundControls.h"
#include "forms/CommandRunner.h"
#include "language/CodeConverter.h"
#include "layout/MT_Doc.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "server/Brokers.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qrv {

using dataset::ClientDataSet;
using dataset::DataSetState;

namespace {

// True only in edit or insert state; a null dataset counts as not editing.
bool editing(const ClientDataSet* dataSet)
{
    return dataSet && (dataSet->State() == DataSetState::Edit || dataSet->State() == DataSetState::Insert);
}

// An open dataset with no rows stands at Bof and Eof at once, so that pair marks it empty; a null
// or closed dataset has no rows either.
bool hasRows(const ClientDataSet* dataSet)
{
    return dataSet && dataSet->Active() && !(dataSet->Bof() && dataSet->Eof());
}

} // namespace

TfrmBase::TfrmBase(QWidget* owner) : TfrmRadical(owner)
{
    setObjectName(QStringLiteral("frmBase"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Kept inside the window instead of being moved to a platform-wide menu bar, so each document
    // window shows its own menus.
    MainMenu->setNativeMenuBar(false);
    layout->setMenuBar(MainMenu);
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(18, 18));
    layout->addWidget(ToolBar1);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("pnlClient"));
    // Stretch 1 makes the client area the only part that grows with the window.
    layout->addWidget(client_, 1);
    Status = new QStatusBar(this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setSizeGripEnabled(false);
    layout->addWidget(Status);
    // Other code relies on this order: 0 the mode text, 1 a blank filler, 2 a caption, 3 the
    // record position, 4 the connection text set by AfterConnect. A width of 0 means the panel
    // stretches instead of taking a minimum width, so only panel 1 grows.
    const struct {
        const char* text;
        int width;
    } panels[] = {{"浏览", 60}, {"", 0}, {"单据笔数", 70}, {"0/0", 90}, {"", 160}};
    for (const auto& p : panels) {
        auto* label = new QLabel(QString::fromUtf8(p.text), Status);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setContentsMargins(4, 0, 4, 0);
        if (p.width > 0) {
            label->setMinimumWidth(p.width);
            Status->addWidget(label);
        } else {
            Status->addWidget(label, 1);
        }
    }
    // Runs last, because it fills ToolBar1 and MainMenu, which must already exist.
    buildCommands();
}

TfrmBase::~TfrmBase() = default;

void TfrmBase::buildCommands()
{
    const auto text = [](const char* utf8) { return QString::fromUtf8(utf8); };
    btnAdd = NewToolButton(ToolBar1, "btnAdd", text("新增"), QStyle::SP_FileDialogNewFolder);
    // Stays disabled until UpdateCommandStates finds AddFlag and the add right.
    btnAdd->setEnabled(false);
    btnQuery = NewToolButton(ToolBar1, "btnQuery", text("查询"), QStyle::SP_FileDialogContentsView);
    btnEdit = NewToolButton(ToolBar1, "btnEdit", text("更改"), QStyle::SP_FileDialogDetailedView);
    btnDelete = NewToolButton(ToolBar1, "btnDelete", text("删除"), QStyle::SP_TrashIcon);
    btnPrint = NewToolButton(ToolBar1, "btnPrint", text("打印"), QStyle::SP_FileIcon);
    ToolBar1->addSeparator();
    btnFirst = NewToolButton(ToolBar1, "btnFirst", text("第一个"), QStyle::SP_MediaSkipBackward);
    btnPrior = NewToolButton(ToolBar1, "btnPrior", text("上一个"), QStyle::SP_MediaSeekBackward);
    btnNext = NewToolButton(ToolBar1, "btnNext", text("下一个"), QStyle::SP_MediaSeekForward);
    btnLast = NewToolButton(ToolBar1, "btnLast", text("最后一个"), QStyle::SP_MediaSkipForward);
    btnReFresh = NewToolButton(ToolBar1, "btnReFresh", text("重取"), QStyle::SP_BrowserReload);
    ToolBar1->addSeparator();

    MenuItem1 = MainMenu->addMenu(text("资料(&D)"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    miAdd = NewMenuItem(MenuItem1, "miAdd", text("新增(&A)"), Qt::Key_F5);
    miQuery = NewMenuItem(MenuItem1, "miQuery", text("查询(&Q)"), Qt::Key_F6);
    miEdit = NewMenuItem(MenuItem1, "miEdit", text("更改(&E)"), Qt::Key_F7);
    miDelete = NewMenuItem(MenuItem1, "miDelete", text("删除(&D)"), Qt::Key_F8);
    miViewItem = NewMenuItem(MenuItem1, "miViewItem", text("查看文档(&V)"), Qt::Key_F10);
    // Hidden until UpdateCommandStates finds rows and a non-empty ItemDocumentField.
    miViewItem->setVisible(false);
    MenuItem1->addSeparator();
    miFirst = NewMenuItem(MenuItem1, "miFirst", text("第一个(&F)"), QKeySequence(Qt::CTRL | Qt::Key_H));
    miPrior = NewMenuItem(MenuItem1, "miPrior", text("上一个(&P)"));
    miNext = NewMenuItem(MenuItem1, "miNext", text("下一个(&N)"));
    miLast = NewMenuItem(MenuItem1, "miLast", text("最后一个(&L)"), QKeySequence(Qt::CTRL | Qt::Key_E));
    MenuItem1->addSeparator();
    NG = NewMenuItem(MenuItem1, "NG", text("保存视图(&G)"));

    MenuItem11 = MainMenu->addMenu(text("功能(&F)"));
    MenuItem11->setObjectName(QStringLiteral("MenuItem11"));
    miToolBar = NewMenuItem(MenuItem11, "miToolBar", text("工具栏(&S)"), QKeySequence(Qt::CTRL | Qt::Key_S));
    miToolBar->setCheckable(true);
    // Checked to match the tool bar, which starts visible; miToolBarClick follows this state.
    miToolBar->setChecked(true);
    miManager = NewMenuItem(MenuItem11, "miManager", text("管理字段(&M)"), QKeySequence(Qt::CTRL | Qt::Key_M));
    miManager->setCheckable(true);
    MenuItem11->addSeparator();
    mnSearch = NewMenuItem(MenuItem11, "mnSearch", text("快速定位(&F)"), QKeySequence(Qt::CTRL | Qt::Key_F));

    MenuItem12 = MainMenu->addMenu(text("退出(&X)"));
    MenuItem12->setObjectName(QStringLiteral("MenuItem12"));
    miExit = NewMenuItem(MenuItem12, "miExit", text("退出(&X)"));

    // Every handler runs inside runCommand, so buttons and menu items pass through the same
    // wrapper. A sender that is neither a QToolButton nor a QAction gets no connection.
    const auto bind = [this](QObject* sender, void (TfrmBase::*handler)()) {
        const auto run = [this, handler] { runCommand([this, handler] { (this->*handler)(); }); };
        if (auto* button = qobject_cast<QToolButton*>(sender))
            connect(button, &QToolButton::clicked, this, run);
        else if (auto* action = qobject_cast<QAction*>(sender))
            connect(action, &QAction::triggered, this, run);
    };
    bind(btnAdd, &TfrmBase::miAddClick);
    bind(miAdd, &TfrmBase::miAddClick);
    bind(btnQuery, &TfrmBase::miQueryClick);
    bind(miQuery, &TfrmBase::miQueryClick);
    bind(btnEdit, &TfrmBase::miEditClick);
    bind(miEdit, &TfrmBase::miEditClick);
    bind(btnDelete, &TfrmBase::miDeleteClick);
    bind(miDelete, &TfrmBase::miDeleteClick);
    bind(miViewItem, &TfrmBase::miViewItemClick);
    bind(btnFirst, &TfrmBase::miFirstClick);
    bind(miFirst, &TfrmBase::miFirstClick);
    bind(btnPrior, &TfrmBase::miPriorClick);
    bind(miPrior, &TfrmBase::miPriorClick);
    bind(btnNext, &TfrmBase::miNextClick);
    bind(miNext, &TfrmBase::miNextClick);
    bind(btnLast, &TfrmBase::miLastClick);
    bind(miLast, &TfrmBase::miLastClick);
    bind(NG, &TfrmBase::NGClick);
    bind(miToolBar, &TfrmBase::miToolBarClick);
    bind(miManager, &TfrmBase::miManagerClick);
    bind(mnSearch, &TfrmBase::mnSearchClick);
    bind(miExit, &TfrmBase::miExitClick);
    // Before each opening of the function menu, quick search is re-decided from whichever widget
    // has focus at that moment.
    connect(MenuItem11, &QMenu::aboutToShow, this, [this] { runCommand([this] { MenuItem11Click(); }); });
}

void TfrmBase::runCommand(const std::function<void()>& command)
{
    // Passes the form's object name along with the command.
    RunCommand(objectName(), command);
}

// The hint serves as both tooltip and caption. standardIcon is a QStyle::StandardPixmap value
// passed as int and drawn from the bar's own style. NoFocus leaves keyboard focus on the control
// being edited when the button is clicked.
QToolButton* TfrmBase::NewToolButton(QToolBar* bar, const char* name, const QString& hint, int standardIcon)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setText(hint);
    button->setIcon(bar->style()->standardIcon(QStyle::StandardPixmap(standardIcon)));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

QAction* TfrmBase::NewMenuItem(QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut)
{
    auto* action = new QAction(caption, menu);
    action->setObjectName(QString::fromLatin1(name));
    // With the default empty sequence the item gets no shortcut.
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    menu->addAction(action);
    return action;
}

TdmBase* TfrmBase::BaseModule() const
{
    // Null when DataModule is not a TdmBase, so every caller checks the result before using it.
    return dynamic_cast<TdmBase*>(DataModule);
}

void TfrmBase::DoCreate()
{
    TfrmRadical::DoCreate();
    // Rights are applied once the base creation has run, so the command states hold from the first
    // showing.
    ApplyRights();
}

QLabel* TfrmBase::panel(int index) const
{
    // Indices count the status bar's direct QLabel children, which the constructor adds in panel
    // order. An index outside them gives null, and SetStatusText then does nothing.
    const QList<QLabel*> labels = Status->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    return index >= 0 && index < labels.size() ? labels.at(index) : nullptr;
}

void TfrmBase::SetStatusText(int index, const QString& text)
{
    if (QLabel* label = panel(index))
        label->setText(text);
}

QString TfrmBase::StatusText(int index) const
{
    const QLabel* label = panel(index);
    return label ? label->text() : QString();
}

void TfrmBase::SetEditMode(int mode)
{
    EditModeValue = mode;
    // Modes 0, 1 and 2 map to kinds 1, 2 and 3. Any other mode also maps to 3; for example
    // SetEditMode(2) shows the insert text.
    ShowModeText(mode == 0 ? 1 : mode == 1 ? 2 : 3);
}

// Kind is clamped to 1..3 before indexing, so kind 0 shows the browse text and kind 7 the insert
// text. Under the two listed code pages the Chinese text is used, passed through QvConverter when
// its DisplayKind is nonzero; any other page gets the English text.
void TfrmBase::ShowModeText(int kind)
{
    const QString page = Brokers()->ClientCodePage();
    QString text;
    if (page == QLatin1String("950") || page == QLatin1String("936")) {
        static const char* const chinese[] = {"浏览", "更改", "新增"};
        text = QString::fromUtf8(chinese[qBound(1, kind, 3) - 1]);
        if (QvConverter->DisplayKind() != 0)
            text = QvConverter->TextToUi(text);
    } else {
        static const char* const english[] = {"Browse", "Edit", "Insert"};
        text = QString::fromLatin1(english[qBound(1, kind, 3) - 1]);
    }
    SetStatusText(0, text);
    UpdateCommandStates();
}

// Each command needs its flag and the matching Rights element, and only edit, delete, print and
// navigation also need rows. While editing, every command here is disabled, exit included, so a
// pending record has to be saved or cancelled first. For example, browsing with rows, ModifyFlag
// set and Rights holding 1 enables btnEdit and miEdit.
void TfrmBase::UpdateCommandStates()
{
    const TdmBase* dm = BaseModule();
    const ClientDataSet* main = dm ? dm->cdsMain : nullptr;
    const bool isEditing = editing(main);
    const bool rows = hasRows(main);
    const auto set = [](bool enabled, std::initializer_list<QObject*> components) {
        for (QObject* c : components) {
            if (auto* w = qobject_cast<QWidget*>(c))
                w->setEnabled(enabled);
            else if (auto* a = qobject_cast<QAction*>(c))
                a->setEnabled(enabled);
        }
    };
    set(!isEditing && AddFlag && Rights.Contains(0), {btnAdd, miAdd});
    set(!isEditing && QueryFlag && Rights.Contains(2), {btnQuery, miQuery});
    set(rows && !isEditing && ModifyFlag && Rights.Contains(1), {btnEdit, miEdit});
    set(rows && !isEditing && DeleteFlag && Rights.Contains(3), {btnDelete, miDelete});
    set(rows && !isEditing && PrintFlag && Rights.Contains(4), {btnPrint});
    set(rows && !isEditing, {btnFirst, btnPrior, btnNext, btnLast, miFirst, miPrior, miNext, miLast});
    set(!isEditing, {miExit});
    // The view item is shown and enabled together, so it never appears greyed out.
    const bool viewItem = rows && !ItemDocumentField.isEmpty();
    miViewItem->setVisible(viewItem);
    miViewItem->setEnabled(viewItem);
    ApplyControlSwitches();
}

void TfrmBase::ApplyRights()
{
    // Each flag reads one Powers element, for example add from 36 and query from 37.
    AddFlag = Powers.Contains(36);
    QueryFlag = Powers.Contains(37);
    List1Visible = Powers.Contains(32);
    List1ReadOnly = Powers.Contains(34);
    List2Visible = Powers.Contains(33);
    List2ReadOnly = Powers.Contains(35);
    ExtraFlag43 = Powers.Contains(43);
    ExtraFlag44 = Powers.Contains(44);
    // With rights per record the record decides these, printing included.
    if (!Powers.Contains(31))
        takeRecordFlags(38, 45);
    UpdateCommandStates();
}

// With first 47 the record flags come from 47..51 and the further flag from 52. With 38 the
// further flag comes from 45, because 43 and 44 already feed ExtraFlag43 and ExtraFlag44.
void TfrmBase::takeRecordFlags(int first, int further)
{
    ModifyFlag = Powers.Contains(first);
    DeleteFlag = Powers.Contains(first + 1);
    ConfirmFlag = Powers.Contains(first + 2);
    UnconfirmFlag = Powers.Contains(first + 3);
    PrintFlag = Powers.Contains(first + 4);
    FurtherFlag = Powers.Contains(further);
}

void TfrmBase::RecordScrolled(ClientDataSet& dataSet)
{
    // Only with element 31 do the record's CREATOR and USR_GROUP choose which block of Powers
    // applies.
    if (Powers.Contains(31)) {
        const dataset::Field* creator = dataSet.FindField(QStringLiteral("CREATOR"));
        const dataset::Field* group = dataSet.FindField(QStringLiteral("USR_GROUP"));
        const QString creatorText = creator ? creator->AsString().trimmed() : QString();
        const QString groupText = group ? group->AsString().trimmed() : QString();
        // 54 by default. It becomes 38 when the creator is blank or is the current user, and 47
        // when the record's group appears quoted in GroupList. The quotes keep a group name from
        // matching just part of another name.
        int first = 54;
        if (creatorText.isEmpty() || creatorText == Brokers()->UserID)
            first = 38;
        else if (GroupList.contains(QLatin1Char('\'') + groupText + QLatin1Char('\'')) ||
                 GroupList.contains(QLatin1Char('"') + groupText + QLatin1Char('"')))
            first = 47;
        // The further command sits after a gap in the user's own columns.
        takeRecordFlags(first, first == 38 ? 45 : first + 5);
        // Powers holds 31 here, so ApplyRights leaves the record flags just taken alone. It
        // refreshes the other flags and the command states.
        ApplyRights();
    }
    const TdmBase* dm = BaseModule();
    const int total = dm ? dm->TotalRecordCount : 0;
    const int recNo = dataSet.Active() ? dataSet.RecNo() : 0;
    // Record 5 of 120 shows "5/120"; without a positive record number only "120" shows. The total
    // is 0 when there is no module.
    SetStatusText(3, recNo > 0 ? QStringLiteral("%1/%2").arg(recNo).arg(total) : QString::number(total));
}

void TfrmBase::miAddClick()
{
    DoAdd();
}

void TfrmBase::miQueryClick()
{
    DoQuery();
}

void TfrmBase::miEditClick()
{
    DoModify();
}

void TfrmBase::miDeleteClick()
{
    // Always asks for confirmation when started from the tool bar or menu.
    DoDelete(true);
}

void TfrmBase::miViewItemClick()
{
    ViewDocument();
}

void TfrmBase::miFirstClick()
{
    if (TdmBase* dm = BaseModule())
        dm->cdsMain->First();
}

void TfrmBase::miPriorClick()
{
    // Skipped at Bof, so the dataset is not asked to move before its first row.
    if (TdmBase* dm = BaseModule(); dm && !dm->cdsMain->Bof())
        dm->cdsMain->Prior();
}

void TfrmBase::miNextClick()
{
    TdmBase* dm = BaseModule();
    if (!dm)
        return;
    dm->cdsMain->Next();
    // At the end of the fetched rows the second step fetches the next packet.
    if (dm->cdsMain->Eof())
        dm->cdsMain->Next();
}

void TfrmBase::miLastClick()
{
    if (TdmBase* dm = BaseModule())
        GoToEnd(*dm->cdsMain);
}

void TfrmBase::miExitClick()
{
    Close();
}

void TfrmBase::miToolBarClick()
{
    // By now the action has already toggled its check state, and visibility simply follows it.
    ToolBar1->setVisible(miToolBar->isChecked());
}

void TfrmBase::miManagerClick()
{
    // Audit fields are shown or hidden to match the check state.
    if (TdmBase* dm = BaseModule())
        dm->SetAuditFieldsVisible(miManager->isChecked());
}

void TfrmBase::NGClick()
{
    SaveGridLayouts();
}

void TfrmBase::MenuItem11Click()
{
    // Enabled only when the focused widget belongs to a grid.
    mnSearch->setEnabled(GridOf(QApplication::focusWidget()) != nullptr);
}

void TfrmBase::mnSearchClick()
{
    TFDBGrid* grid = GridOf(QApplication::focusWidget());
    TdmBase* dm = BaseModule();
    if (!grid || !dm)
        return;
    // Fetching on scroll is off while the dialog moves through the grid. Restore's destructor puts
    // the old value back even when the dialog throws.
    const bool fetchOnScroll = dm->FetchOnScroll;
    dm->FetchOnScroll = false;
    struct Restore {
        TdmBase* dm;
        bool value;
        ~Restore() { dm->FetchOnScroll = value; }
    } restore{dm, fetchOnScroll};
    ShowSearchDialog(*grid);
}

// Null until installed, and ShowSearchDialog does nothing while it stays null.
void (*TfrmBase::SearchDialog)(TfrmBase& form, TFDBGrid& grid) = nullptr;

void TfrmBase::ShowSearchDialog(TFDBGrid& grid)
{
    if (SearchDialog)
        SearchDialog(*this, grid);
}

} // namespace qrv
