/*
 * Extends the single-record form with a line-level part. A vertical splitter holds the head pages
 * above and a one-tab page with the lines grid below; the grid works on the data module's
 * cdsBody1, while cdsMain holds the head. Each override of the base form's hooks (show, query,
 * add, modify, delete, save, keys) calls the base first. It then keeps the lines in step with the
 * head by opening, positioning, posting or appending them. LayoutPages runs after the commands
 * that change the page or the records, and shows either the lines page or the head record counter.
 * Grid focus and Ctrl+Delete arrive through an event filter, and UI handlers run inside RunCommand
 * so their exceptions are logged rather than reaching Qt.
 */
#include "forms/DoubleCF.h"

#include "controls/FDBGrid.h"
#include "controls/QvcEdit.h"
#include "datamodules/DoubleCD.h"
#include "datamodules/KnlBase.h"
#include "forms/BoundControls.h"
#include "forms/CommandRunner.h"
#include "forms/QueryByExample.h"
#include "layout/MT_Doc.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ControlType.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "runtime/LogFile.h"
#include "server/Brokers.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qrv {

using dataset::ClientDataSet;
using dataset::DataSetState;
using dataset::FieldType;

namespace {

QString text(const char* utf8)
{
    // Builds Qt strings from UTF-8 literals, so the non-ASCII captions in this source reach
    // QString intact.
    return QString::fromUtf8(utf8);
}

bool editing(const ClientDataSet& dataSet)
{
    // Edit and Insert both count as holding unposted changes; Browse and every other state do not.
    return dataSet.State() == DataSetState::Edit || dataSet.State() == DataSetState::Insert;
}

QString keyName(QString item)
{
    // Reduces a key entry to a bare field name: blanks at either end are trimmed, everything after
    // the first space is dropped, and any prefix up to the last dot is cut off. For example, '
    // T.CODE desc' becomes 'T.CODE' and then 'CODE'. A name with no dot is kept whole, because
    // lastIndexOf gives -1 and mid(0) is the full text.
    item = item.trimmed().section(QLatin1Char(' '), 0, 0);
    return item.mid(item.lastIndexOf(QLatin1Char('.')) + 1);
}

bool unquoted(FieldType type)
{
    // These numeric types go into SQL text bare, and every other type is quoted by the caller.
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::Word ||
           type == FieldType::Float;
}

QString quoted(const QString& value)
{
    // Wraps a value in single quotes and doubles any quote inside it, so it's becomes 'it''s'.
    return QLatin1Char('\'') + QString(value).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

} // namespace

TfrmDouble::TfrmDouble(QWidget* owner) : TfrmSingle(owner)
{
    // buildDouble rearranges the client area, pgHead, ToolBar1 and the menus, so it relies on the
    // base constructor having created them first.
    setObjectName(QStringLiteral("frmDouble"));
    buildDouble();
}

TfrmDouble::~TfrmDouble() = default;

TdmDouble* TfrmDouble::DoubleModule() const
{
    // Null when no data module is set or when it is not a TdmDouble, which is why most methods
    // below return early on null.
    return dynamic_cast<TdmDouble*>(DataModule);
}

void TfrmDouble::buildDouble()
{
    // pgHead is taken out of the client layout and put inside the splitter, which then takes the
    // stretching slot of the layout.
    auto* layout = static_cast<QVBoxLayout*>(ClientArea()->layout());
    layout->removeWidget(pgHead);
    sprBody = new QSplitter(Qt::Vertical, ClientArea());
    sprBody->setObjectName(QStringLiteral("sprBody"));
    sprBody->setChildrenCollapsible(false);
    layout->addWidget(sprBody, 1);
    sprBody->addWidget(pgHead);
    pgBody = new QTabWidget(sprBody);
    pgBody->setObjectName(QStringLiteral("pgBody"));
    pgBody->setFocusPolicy(Qt::NoFocus);
    // The lines page holds a single tab, so the tab bar is hidden.
    pgBody->tabBar()->setVisible(false);
    sprBody->addWidget(pgBody);
    // The head page keeps its height; the lines take what the window gains.
    sprBody->setStretchFactor(0, 0);
    sprBody->setStretchFactor(1, 1);
    // The filter lets resizes and layout requests of the splitter re-apply the head height through
    // placeHead.
    sprBody->installEventFilter(this);
    // A height the user gives the head page is the one it keeps.
    connect(sprBody, &QSplitter::splitterMoved, this, [this] { HeadPageHeight = sprBody->sizes().value(0); });
    tbsBody1 = new QWidget;
    tbsBody1->setObjectName(QStringLiteral("tbsBody1"));
    pgBody->addTab(tbsBody1, QStringLiteral("tbsBody1"));
    auto* bodyLayout = new QVBoxLayout(tbsBody1);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    gdBody1 = new TFDBGrid(tbsBody1);
    gdBody1->setObjectName(QStringLiteral("gdBody1"));
    bodyLayout->addWidget(gdBody1);
    // A placeholder data source, owned by the form, gives the grid a binding before any data
    // module is attached.
    auto* placeholder = new dataset::DataSource(this);
    placeholder->setObjectName(QStringLiteral("dsBody1"));
    gdBody1->SetDataSource(placeholder);
    gdBody1->installEventFilter(this);
    pnlFoot = new QWidget(ClientArea());
    pnlFoot->setObjectName(QStringLiteral("pnlFoot"));
    // The footer starts hidden, and ShowModeText only changes whether it is enabled.
    pnlFoot->setVisible(false);
    layout->addWidget(pnlFoot);
    // This is the default head height until ReadDocumentDescription or a drag of the splitter sets
    // another.
    HeadPageHeight = 170;

    btnConfirm = NewToolButton(ToolBar1, "btnConfirm", text("审核"), QStyle::SP_DialogApplyButton);
    btnUnConfirm = NewToolButton(ToolBar1, "btnUnConfirm", text("撤销审核"), QStyle::SP_DialogResetButton);
    btnInvalid = NewToolButton(ToolBar1, "btnInvalid", text("作废"), QStyle::SP_DialogDiscardButton);
    btnAttach = NewToolButton(ToolBar1, "btnAttach", text("附件"), QStyle::SP_FileLinkIcon);
    MenuItem1->addSeparator();
    miConfirm = NewMenuItem(MenuItem1, "miConfirm", text("单据审核"));
    miUnConfirm = NewMenuItem(MenuItem1, "miUnConfirm", text("撤销审核"));
    miInvalid = NewMenuItem(MenuItem1, "miInvalid", text("单据作废"));
    miInvalid->setCheckable(true);
    miBodyToExcel =
        NewMenuItem(mnExport, "miBodyToExcel", text("单身资料转Excel（含格式）"), QKeySequence(Qt::CTRL | Qt::Key_F3));
    miBodyToExcel2 = NewMenuItem(mnExport, "miBodyToExcel2", text("单身资料转Excel（不含格式）"),
                                 QKeySequence(Qt::CTRL | Qt::Key_F4));
    // Hidden: reached through their short cuts, which a hidden item does not fire, so the window carries them.
    for (QAction* a : {miBodyToExcel, miBodyToExcel2}) {
        a->setVisible(false);
        addAction(a);
    }
    miBBConfirm = NewMenuItem(mnBatch, "miBBConfirm", text("整批审核"));
    miBBCancelConfirm = NewMenuItem(mnBatch, "miBBCancelConfirm", text("整批撤销审核"));

    // Turns a member handler into a slot that runs it through RunCommand under the form's object
    // name.
    const auto run = [this](void (TfrmDouble::*handler)()) {
        return [this, handler] { RunCommand(objectName(), [this, handler] { (this->*handler)(); }); };
    };
    connect(miBodyToExcel, &QAction::triggered, this, run(&TfrmDouble::miBodyToExcelClick));
    connect(miBodyToExcel2, &QAction::triggered, this, run(&TfrmDouble::miBodyToExcel2Click));
    // The refresh button re-queries from the current head record through RequeryCurrent.
    connect(btnReFresh, &QToolButton::clicked, this, run(&TfrmDouble::RequeryCurrent));
    connect(btnAttach, &QToolButton::clicked, this, run(&TfrmDouble::btnAttachClick));
    // The body's key titles stand out; the sorted column shows its direction.
    gdBody1->Model()->OnTitleAttribute = [this](const dataset::Field& field, int role) -> QVariant {
        const TdmDouble* dm = DoubleModule();
        if (!dm)
            return {};
        if (role == Qt::ForegroundRole) {
            // BodyKeys is a comma-separated list. Each entry is reduced by keyName and then
            // matched to the field name without regard to case.
            for (const QString& key : dm->BodyKeys().split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (keyName(key).compare(field.FieldName(), Qt::CaseInsensitive) == 0)
                    return QColor(0, 200, 200);
            return {};
        }
        if (dm->BodySortField() != &field)
            return {};
        // A non-empty index name on the lines is read as a descending sort and gets the down
        // arrow; otherwise the sorted column shows the up arrow.
        const bool descending = !dm->cdsBody1->IndexName().isEmpty();
        return style()->standardIcon(descending ? QStyle::SP_ArrowDown : QStyle::SP_ArrowUp);
    };
    connect(gdBody1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { RunCommand(objectName(), [this, column] { gdBody1TitleButtonClick(column); }); });
    // Switching head pages moves between the browse list and the lines page, so the layout is
    // redone.
    connect(pgHead, &QTabWidget::currentChanged, this, [this] { RunCommand(objectName(), [this] { LayoutPages(); }); });
}

TLayoutGrid* TfrmDouble::BodyLayoutGrid()
{
    return gdBody1;
}

bool TfrmDouble::BodyPageVisible() const
{
    return pgBody->isVisible();
}

void TfrmDouble::FocusFirstBodyColumn()
{
    // Keeps the current row and moves to the first column; with no current index the row is -1,
    // and qMax turns it into row 0.
    if (gdBody1->model() && gdBody1->model()->columnCount() > 0)
        gdBody1->setCurrentIndex(gdBody1->model()->index(qMax(0, gdBody1->currentIndex().row()), 0));
}

bool TfrmDouble::eventFilter(QObject* watched, QEvent* event)
{
    // Resizes and layout requests of the splitter re-apply the fixed head height, but only while
    // the lines page is shown.
    if (sprBody && watched == sprBody && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) &&
        pgBody->isVisible())
        placeHead();
    if (gdBody1 && watched == gdBody1) {
        // The grid's own cell editors take the focus inside it; only entering and leaving the grid count.
        QWidget* focus = QApplication::focusWidget();
        const bool inside = focus && (focus == gdBody1 || gdBody1->isAncestorOf(focus));
        // bodyFocused_ makes gdBody1Enter run once for each entry into the grid, not again when
        // focus moves to one of its cell editors.
        if (event->type() == QEvent::FocusIn && !bodyFocused_) {
            bodyFocused_ = true;
            RunCommand(objectName(), [this] { gdBody1Enter(); });
        } else if (event->type() == QEvent::FocusOut && !inside) {
            bodyFocused_ = false;
            RunCommand(objectName(), [this] { gdBody1Exit(); });
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Ctrl+Delete in the grid deletes the current line, and the event is consumed so the
            // grid does not act on the key itself.
            if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier)) {
                RunCommand(objectName(), [this] { deleteLine(); });
                return true;
            }
        }
    }
    // All other events, handled here or not, still reach the base filter.
    return TfrmSingle::eventFilter(watched, event);
}

void TfrmDouble::ReadClientConfig()
{
    TfrmSingle::ReadClientConfig();
    // Attachments are kept by a component of the suite; without it installed there is nothing to offer.
    const std::optional<ClassFactory> component = OleClassRegistry::Find(QStringLiteral("RezezeD.Class1"));
    // Attachments are enabled only when the class is found and the factory found also tests true.
    AttachmentsEnabled = component && *component;
}

int TfrmDouble::AttachmentImage() const
{
    // Picks one of two image indices, depending on whether the current record has attachments.
    return HasAttachments() ? 17 : 16;
}

void TfrmDouble::btnAttachClick()
{
    OpenAttachments();
    // After the attachment dialog the attached keys are reloaded, so the button's image and
    // enabled state reflect any change made in it.
    LoadAttachedKeys();
    UpdateCommandStates();
}

void TfrmDouble::DoShow()
{
    TfrmSingle::DoShow();
    // A StartAction of 10 skips building the UDF editors; the page layout is applied in every
    // case.
    if (StartAction != 10)
        PrepareBodyUdfColumns();
    LayoutPages();
}

void TfrmDouble::PrepareBodyUdfColumns()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    ClientDataSet& body = *dm->cdsBody1;
    // The control-type list is copied, gains one entry for each new editor, and is written back
    // once the loop ends.
    QStringList controlTypes = body.ControlType();
    TMT_Doc& doc = MT_Doc();
    // Only visible fields whose names start with UDF, in any case, get editors; the rest are
    // skipped.
    for (dataset::Field* field : body.Fields()) {
        const QString name = field->FieldName();
        if (!field->Visible() || !name.startsWith(QLatin1String("UDF"), Qt::CaseInsensitive))
            continue;
        // A column that has its editor already ends the preparation.
        if (dataset::FindControlType(controlTypes, name).IsValid())
            break;
        const QString kind = doc.GetFieldValue(QStringLiteral("gdBody1"), name, QStringLiteral("ControlType"));
        QWidget* editor = nullptr;
        // The document description picks the editor: Combo gives a combo box filled from its
        // Items, and any other value gives a button edit.
        if (kind == QLatin1String("Combo")) {
            auto* combo = new TQvDBComboBox(tbsBody1);
            QString items = doc.GetFieldValue(QStringLiteral("gdBody1"), name, QStringLiteral("Items"));
            if (items == TMT_Doc::NotFound())
                items.clear();
            // Items are stored with CRLF breaks and handed to the combo tab-separated; a NotFound
            // answer gives an empty item list.
            combo->SetItemsText(items.replace(QLatin1String("\r\n"), QLatin1String("\t")));
            editor = combo;
        } else {
            auto* edit = new TQvBtnDBEdit(tbsBody1);
            const QString source = doc.GetFieldValue(QStringLiteral("gdBody1"), name, QStringLiteral("DataSource"));
            QString hint;
            // A real lookup source gets the F2 query hint with the field's label in place of %s.
            // No source, an empty one or Custom gets the common-phrase hint with [F2] in front.
            if (source != TMT_Doc::NotFound() && !source.isEmpty() && source != QLatin1String("Custom")) {
                GetResText(QStringLiteral("TfrmDouble"), QStringLiteral("sF2Query"), hint, true, text("[F2]%s查询"));
                hint.replace(QLatin1String("%s"), field->DisplayLabel());
            } else {
                GetResText(QStringLiteral("TfrmDouble"), QStringLiteral("sHINT_PHRASE"), hint, true,
                           text("常用语查询"));
                hint = QStringLiteral("[F2]") + hint;
            }
            edit->SetButtonHint(hint);
            // The edit's button runs the same F2 handling as pressing F2 in the grid, through
            // BodyCustomDlg.
            edit->OnDialog = [this](TQvBtnDBEdit* sender) {
                RunCommand(objectName(), [this, sender] { BodyCustomDlg(sender); });
            };
            editor = edit;
        }
        // Editors start hidden and are named gdBody1 plus the field name. For UDF01 the entry
        // added is 'UDF01;CustomEdit;gdBody1UDF01', which ties the column to its editor.
        editor->setObjectName(QStringLiteral("gdBody1") + name);
        editor->setVisible(false);
        controlTypes << name + QStringLiteral(";CustomEdit;") + editor->objectName();
    }
    body.SetControlType(controlTypes);
}

void TfrmDouble::BodyCustomDlg(QWidget* /*control*/)
{
    // Ignores which editor asked and runs the form's F2 handling against the lines grid; whatever
    // KeyF2 does to the key is not used.
    int key = Qt::Key_F2;
    KeyF2(key, gdBody1);
}

void TfrmDouble::AfterConnect()
{
    TfrmSingle::AfterConnect();
    LayoutPages();
}

void TfrmDouble::QueryWith(ClientDataSet& dataSet, const QString& condition, const QString& order)
{
    TfrmSingle::QueryWith(dataSet, condition, order);
    // Reopening the head closes its lines; they follow it again.
    TdmDouble* dm = DoubleModule();
    // Only a query on the head that left the lines closed reopens them; queries on other data sets
    // pass through unchanged.
    if (dm && &dataSet == dm->cdsMain && dataSet.Active() && !dm->cdsBody1->Active())
        dm->cdsBody1->Open();
    LayoutPages();
}

void TfrmDouble::placeHead()
{
    // The head page keeps its height whatever the window's; the lines take the rest.
    if (sprBody->height() > HeadPageHeight && sprBody->sizes().value(0) != HeadPageHeight) {
        // Blocking the signals keeps this resize out of the splitterMoved handler, which stores
        // HeadPageHeight. Nothing changes unless the splitter is taller than the head height. With
        // a height of 170 and a splitter of 500, the sizes become 170 and 330.
        const QSignalBlocker quiet(sprBody);
        sprBody->setSizes({HeadPageHeight, sprBody->height() - HeadPageHeight});
    }
}

void TfrmDouble::LayoutPages()
{
    TdmDouble* dm = DoubleModule();
    // The browse tab shows the head list, so the lines page is hidden and the status bar gets the
    // head record count. Any other head tab shows the lines and lets the data module fill the
    // counter.
    const bool browsing = pgHead->currentWidget() == tbsBrowse;
    QString caption;
    QString position;
    if (browsing) {
        pgBody->setVisible(false);
        GetResText(QStringLiteral("TfrmDouble"), QStringLiteral("sHeadRecCount"), caption, true, text("单头笔数"));
        if (dm) {
            const int recNo = dm->cdsMain->Active() ? dm->cdsMain->RecNo() : 0;
            // With the current record at 3 of 120 the text is '3/120'; with no active head, or
            // RecNo 0, it is just the total.
            position = recNo > 0 ? QStringLiteral("%1/%2").arg(recNo).arg(dm->TotalRecordCount)
                                 : QString::number(dm->TotalRecordCount);
        }
    } else {
        pgBody->setVisible(true);
        placeHead();
        if (dm)
            dm->ShowBodyCounter(*this);
        // Returns before the status texts are set, leaving them to ShowBodyCounter on this path.
        return;
    }
    SetStatusText(2, caption);
    SetStatusText(3, position);
}

bool TfrmDouble::bodyEditable() const
{
    // Lines can be edited only in a nonzero edit mode and while the grid is not read-only, a state
    // that ShowModeText sets.
    return EditModeValue != 0 && !gdBody1->ReadOnly();
}

void TfrmDouble::afterEditCommand(bool modify)
{
    TdmDouble* dm = DoubleModule();
    ApplyRights();
    if (dm) {
        ClientDataSet& body = *dm->cdsBody1;
        // With no index name set, an add always returns the lines to their default order. A modify
        // does so only when IndexFieldNames is also empty, so an order given by field names
        // survives a modify.
        if (body.IndexName().isEmpty() && (!modify || body.IndexFieldNames().isEmpty()))
            dm->RestoreBodyOrder();
        // A failed BodyClone aborts the command with an exception that goes up to the caller.
        if (!dm->BodyClone())
            throw Exception(QStringLiteral("Copy Body Clone Error!!"));
    }
    LayoutPages();
}

bool TfrmDouble::DoAdd(bool reset)
{
    TdmDouble* dm = DoubleModule();
    // The lines are opened first, so they are active when the base add and afterEditCommand run.
    if (dm && !dm->cdsBody1->Active())
        dm->cdsBody1->Open();
    const bool added = TfrmSingle::DoAdd(reset);
    if (added)
        afterEditCommand(false);
    return added;
}

bool TfrmDouble::DoModify()
{
    const bool modifying = TfrmSingle::DoModify();
    if (!modifying)
        return false;
    afterEditCommand(true);
    // The lines go to the first record and then back to the remembered line number, so the current
    // line is the same after afterEditCommand. When RecNo was 0 or less, they stay on the first
    // record.
    if (TdmDouble* dm = DoubleModule(); dm && dm->cdsBody1->Active()) {
        const int line = dm->cdsBody1->RecNo();
        dm->cdsBody1->First();
        if (line > 0)
            dm->cdsBody1->SetRecNo(line);
    }
    return true;
}

bool TfrmDouble::DoDelete(bool ask)
{
    const bool deleted = TfrmSingle::DoDelete(ask);
    // A deleted head takes the form back to edit mode 0.
    if (deleted)
        SetEditMode(0);
    return deleted;
}

bool TfrmDouble::DoQuery()
{
    const bool queried = TfrmSingle::DoQuery();
    LayoutPages();
    return queried;
}

void TfrmDouble::SetQuerySources(TQueryByExample& dialog)
{
    // Adds the lines table to the query-by-example dialog, together with its server table name,
    // join clause, select list and keys.
    TfrmSingle::SetQuerySources(dialog);
    TdmDouble* dm = DoubleModule();
    dialog.SetBodySource(dm->cdsBody1, Brokers()->ServerValue(QStringLiteral("D11_TABLE")), dm->DetailJoinClause,
                         dm->DetailSelectList, dm->BodyKeys());
}

bool TfrmDouble::CheckBeforeSave(ClientDataSet& dataSet)
{
    TdmDouble* dm = DoubleModule();
    if (dm && &dataSet == dm->cdsBody1 && EditModeValue != 0) {
        if (gdBody1->isVisible())
            gdBody1->setFocus(Qt::OtherFocusReason);
        // The line's own key (the fields after those repeating the head key) must be there.
        const QStringList bodyKeys = Brokers()->ServerValue(QStringLiteral("D11_KEY")).split(QLatin1Char(','));
        // The number of head key fields is how many leading D11_KEY entries are skipped. For
        // example, head keys A,B and line keys A,B,SEQ leave SEQ as the line's own key.
        const int headKeys = int(dm->KeyFields().split(QLatin1Char(','), Qt::SkipEmptyParts).size());
        QStringList own;
        for (int i = headKeys; i < bodyKeys.size(); ++i)
            own << keyName(bodyKeys.at(i));
        // With no own key fields the check is skipped. Otherwise the first empty one is named in a
        // message, and the save stops before the base checks run.
        if (!own.isEmpty())
            if (dataset::Field* empty =
                    FindFirstEmptyRequired(dataSet, QStringLiteral("cdsBody1:") + own.join(QLatin1Char(',')))) {
                Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000003"), {empty->DisplayLabel()}, 936, false);
                return false;
            }
    }
    return TfrmSingle::CheckBeforeSave(dataSet);
}

void TfrmDouble::ReadDocumentDescription()
{
    TfrmSingle::ReadDocumentDescription();
    TMT_Doc& doc = MT_Doc();
    doc.ApplyToGrid(*gdBody1, QStringLiteral("gdBody1"));
    // gdBody1 fields marked Required='-1' in the description join the required list under the
    // cdsBody1: prefix, the same prefix CheckBeforeSave uses.
    const QString ids = doc.ListIds(QStringLiteral("gdBody1/*[Required='-1']"));
    if (!ids.isEmpty())
        AddRequiredFields(QStringLiteral("cdsBody1:") + ids);
    // The head page's current height becomes the one placeHead keeps, but only while the page is
    // shown and has a height.
    if (pgHead->isVisible() && pgHead->height() > 0)
        HeadPageHeight = pgHead->height();
}

void TfrmDouble::BindUserDefinedFields()
{
    TfrmSingle::BindUserDefinedFields();
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return;
    int count = 0;
    // Probes UDF01 through UDF100 on the lines and skips the missing ones. count numbers only the
    // fields found, so if only UDF01 and UDF05 exist, their default labels are numbered 1 and 2.
    for (int n = 1; n <= 100; ++n) {
        dataset::Field* field = dm->cdsBody1->FindField(QStringLiteral("UDF%1").arg(n, 2, 10, QLatin1Char('0')));
        if (!field)
            continue;
        ++count;
        Variant result;
        QString label;
        // The server's label for this table and field is used when the check succeeds and its
        // first value is not blank. Otherwise the resource default is used, with %d replaced by
        // count.
        if (Brokers()->CheckValue(
                QStringLiteral("ADMMD"), QStringLiteral("02"), result,
                VarArrayOf({Brokers()->ServerValue(QStringLiteral("D11_TABLE")), field->FieldName()})))
            label = VarToStr(result.toList().value(0)).trimmed();
        if (label.isEmpty()) {
            GetResText(QStringLiteral("TfrmDouble"), QStringLiteral("sDefItem"), label, true, text("自定义项%d"));
            label.replace(QLatin1String("%d"), QString::number(count));
        }
        field->SetDisplayLabel(label);
        // These fields start hidden, and PrepareBodyUdfColumns skips any field still hidden when
        // it runs.
        field->SetVisible(false);
    }
}

void TfrmDouble::ShowModeText(int kind)
{
    TfrmSingle::ShowModeText(kind);
    // Kind 1 makes the lines grid read-only and disables the footer; any other kind allows
    // editing.
    gdBody1->SetReadOnly(kind == 1);
    pnlFoot->setEnabled(kind != 1);
    LayoutPages();
}

void TfrmDouble::UpdateCommandStates()
{
    TfrmSingle::UpdateCommandStates();
    // No form of this system names a status field: the confirm commands never apply.
    for (QToolButton* b : {btnConfirm, btnUnConfirm, btnInvalid})
        b->setEnabled(false);
    for (QAction* a : {miConfirm, miUnConfirm, miInvalid, miBBConfirm, miBBCancelConfirm})
        a->setEnabled(false);
    miInvalid->setChecked(false);
    // The attachment button needs the component, plus either miLast enabled or edit mode 1.
    btnAttach->setEnabled(AttachmentsEnabled && (miLast->isEnabled() || EditModeValue == 1));
    btnAttach->setProperty("GlyphIndex", AttachmentImage());
    // Both line exports follow the enabled state of the base form's table export item.
    miBodyToExcel->setEnabled(miTable2Excel->isEnabled());
    miBodyToExcel2->setEnabled(miTable2Excel->isEnabled());
}

void TfrmDouble::moveToBody()
{
    // Shows the lines page, focuses the grid and puts the cursor on the first column of the
    // current row, or of row 0 when there is none.
    pgBody->setCurrentIndex(0);
    LayoutPages();
    gdBody1->setFocus(Qt::OtherFocusReason);
    if (gdBody1->model() && gdBody1->model()->columnCount() > 0)
        gdBody1->setCurrentIndex(gdBody1->model()->index(qMax(0, gdBody1->currentIndex().row()), 0));
}

void TfrmDouble::FormKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    QWidget* control = QApplication::focusWidget();
    const bool inBody = control && GridOf(control) == gdBody1;
    // F2 to F4 are swallowed by setting key to 0 while a read-only lines grid has the focus, so no
    // lookup or edit starts there.
    if ((key == Qt::Key_F2 || key == Qt::Key_F3 || key == Qt::Key_F4) && inBody && gdBody1->ReadOnly()) {
        key = 0;
        return;
    }
    // Ctrl+Down jumps from anywhere in the form to the lines grid.
    if (key == Qt::Key_Down && modifiers.testFlag(Qt::ControlModifier)) {
        moveToBody();
        key = 0;
        return;
    }
    TfrmSingle::FormKeyDown(key, modifiers);
}

void TfrmDouble::FormKeyPress(QChar& key)
{
    QWidget* control = QApplication::focusWidget();
    if (key == QLatin1Char('\r') && control && GridOf(control)) {
        // Enter inside any grid is swallowed, so the base form's Enter handling never sees it
        // there.
        key = QChar();
        return;
    }
    TdmDouble* dm = DoubleModule();
    // Enter on the head's last input control, while the head is being edited, moves to the lines.
    // Multi-line text editors are left out, because there Enter breaks the line.
    if (key == QLatin1Char('\r') && dm && editing(*dm->cdsMain) && control &&
        control->objectName() == LastInputControl && !qobject_cast<QPlainTextEdit*>(control) &&
        !qobject_cast<QTextEdit*>(control)) {
        key = QChar();
        moveToBody();
        return;
    }
    TfrmSingle::FormKeyPress(key);
}

void TfrmDouble::KeyF2(int& key, QWidget* control)
{
    TfrmSingle::KeyF2(key, control);
    TdmDouble* dm = DoubleModule();
    if (!dm || GridOf(control) != gdBody1)
        return;
    // After the base handling on the lines grid, a line set that is browsing and not empty is put
    // into edit.
    if (dm->cdsBody1->State() == DataSetState::Browse && !dm->cdsBody1->IsEmpty())
        dm->cdsBody1->Edit();
}

void TfrmDouble::deleteLine()
{
    TdmDouble* dm = DoubleModule();
    // Needs an edit mode, a writable grid and an active, non-empty line set. The line is deleted
    // only when the confirmation answer is 1.
    if (!dm || EditModeValue == 0 || gdBody1->ReadOnly() || !dm->cdsBody1->Active() || dm->cdsBody1->IsEmpty())
        return;
    if (Brokers()->ShowMsg(QStringLiteral("C"), QStringLiteral("000005"), {}) != 1)
        return;
    DeleteWithChildren(*dm->cdsBody1, false, false);
    LayoutPages();
}

void TfrmDouble::gdBody1Enter()
{
    TdmDouble* dm = DoubleModule();
    // Runs only while the lines are editable and not already being edited.
    if (!dm || !bodyEditable() || editing(*dm->cdsBody1))
        return;
    ClientDataSet& head = *dm->cdsMain;
    if (editing(head)) {
        const int line = dm->cdsBody1->RecNo();
        head.Post();
        head.Edit();
        if (line > 0 && dm->cdsBody1->RecordCount() >= line)
            dm->cdsBody1->SetRecNo(line);
    } else {
        head.Edit();
    }
    // An empty line set gets one appended line to type into.
    if (dm->cdsBody1->IsEmpty())
        FillEmptyBody();
    LayoutPages();
}

void TfrmDouble::FillEmptyBody()
{
    if (TdmDouble* dm = DoubleModule())
        dm->cdsBody1->Append();
}

void TfrmDouble::gdBody1Exit()
{
    TdmDouble* dm = DoubleModule();
    // Leaving the grid posts any pending line edit.
    if (dm && editing(*dm->cdsBody1))
        dm->cdsBody1->Post();
}

void TfrmDouble::gdBody1TitleButtonClick(int column)
{
    TdmDouble* dm = DoubleModule();
    const dataset::Field* field = gdBody1->Model()->FieldAt(column);
    // A header section with no field behind it is ignored.
    if (dm && field)
        dm->SortBodyBy(field->FieldName());
}

void TfrmDouble::miBodyToExcelClick()
{
    if (TdmDouble* dm = DoubleModule())
        dm->ExportHeadBodyToExcel();
}

void TfrmDouble::miBodyToExcel2Click()
{
    if (TdmDouble* dm = DoubleModule())
        dm->ExportHeadBodyToXlsFile();
}

bool TfrmDouble::DoSave()
{
    TdmDouble* dm = DoubleModule();
    if (!dm)
        return false;
    ClientDataSet& head = *dm->cdsMain;
    ClientDataSet& body = *dm->cdsBody1;
    const bool adding = EditModeValue == 2;
    bool saved = false;
    try {
        // Lines are posted before the head, so a pending line change is part of what gets saved.
        if (editing(body))
            body.Post();
        if (editing(head))
            head.Post();
        // The auto number held before saving is kept, so a number the server assigns can be told
        // apart afterwards.
        QString numberBefore;
        const QString numberField = dm->AutoNumberField();
        if (dm->AutoNumber() && !numberField.isEmpty())
            if (const dataset::Field* field = head.FindField(numberField))
                numberBefore = field->AsString();

        // The empty-lines check applies only when the lines page is actually shown, has a height
        // and its data is open. BodyRequiredMode 2 refuses the save, 1 asks and goes on only on
        // OK, and any other value allows it.
        if (pgBody->isVisible() && gdBody1->isVisible() && pgBody->height() > 5 && body.Active() && body.IsEmpty()) {
            QString noLines;
            GetResText(QStringLiteral("TfrmDouble"), QStringLiteral("sNoBodyRec"), noLines, true, text("单身没有资料"));
            bool stop = false;
            if (BodyRequiredMode == 2) {
                Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000032"), {noLines}, 936, false);
                stop = true;
            } else if (BodyRequiredMode == 1) {
                stop = Brokers()->ShowMsg(QStringLiteral("W"), QStringLiteral("100079"), {noLines}, 936, false) !=
                       dialogs::mrOk;
            }
            // A refused save re-enables OK and leaves the head in edit, so lines can be added and
            // the save retried.
            if (stop) {
                btnOK->setEnabled(true);
                miOK->setEnabled(true);
                if (!editing(head))
                    head.Edit();
                LastSaveFailed = true;
                NoSave = true;
                return false;
            }
        }

        // The head is put into edit and posted again even with no change, after RefreshBodyKeys
        // when the record is new.
        if (!editing(head))
            head.Edit();
        if (adding)
            dm->RefreshBodyKeys();
        head.Post();
        OleCall(dm->AppServer, QStringLiteral("SetIsSeq"), {dm->AutoNumber()});
        // OK is disabled for the duration of the save.
        btnOK->setEnabled(false);
        miOK->setEnabled(false);
        saved = dm->SaveData(head);
        if (saved) {
            head.MergeChangeLog();
            // For a new auto-numbered record, the server's SEQNO is shown when it is not empty and
            // differs from the number the head held before.
            if (adding && dm->AutoNumber() && !numberField.isEmpty()) {
                const QString number =
                    VarToStr(OleCall(dm->AppServer, QStringLiteral("WhatIs"), {QStringLiteral("SEQNO")}));
                if (!number.isEmpty() && number != numberBefore)
                    if (dataset::Field* field = head.FindField(numberField))
                        Brokers()->ShowMsg(QStringLiteral("I"), QStringLiteral("000006"),
                                           {field->DisplayLabel(), number}, 936, false);
            }
            AfterSave();
        }
    } catch (const SilentAbort&) {
        LastSaveFailed = true;
        NoSave = true;
        return false;
    } catch (const std::exception& e) {
        // The exception is only logged here; the user sees the generic failure message below.
        WriteLog(QStringLiteral("Radical"), QStringLiteral("DoubleCF-876 :") + QString::fromUtf8(e.what()),
                 QStringLiteral("D"));
        saved = false;
    }
    // Both flags mirror the outcome. A failed save puts the head back into edit so it can be
    // corrected and retried.
    LastSaveFailed = !saved;
    NoSave = !saved;
    if (!saved) {
        Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000008"), {}, 936, false);
        if (head.Active() && !editing(head))
            head.Edit();
        UpdateCommandStates();
        return false;
    }
    JustSaved = true;
    // After a successful save the form closes when CloseDataOnCancel is set, starts another add
    // when KeepOnAdd is set and this was an add, and otherwise returns to mode 0.
    if (CloseDataOnCancel) {
        SetEditMode(0);
        Close();
    } else if (KeepOnAdd && adding) {
        DoAdd(false);
    } else {
        SetEditMode(0);
    }
    UpdateCommandStates();
    return true;
}

QString TfrmDouble::RequeryCondition(bool keyOnly) const
{
    const TdmDouble* dm = DoubleModule();
    if (!dm)
        return {};
    const ClientDataSet& head = *dm->cdsMain;
    const QString table = Brokers()->ServerValue(QStringLiteral("M11_TABLE")).trimmed();
    const QStringList keys =
        Brokers()->ServerValue(QStringLiteral("M11_KEY")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList terms;
    QStringList concatFields;
    QString concatValue;
    bool allStrings = true;
    // Each M11_KEY field on the head adds one column-and-value term; keys the head lacks are
    // skipped.
    for (int i = 0; i < keys.size(); ++i) {
        const QString name = keyName(keys.at(i));
        const dataset::Field* field = head.FindField(name);
        if (!field)
            continue;
        const QString column = table.isEmpty() ? name : table + QLatin1Char('.') + name;
        const bool last = i == keys.size() - 1;
        // With keyOnly every key matches exactly. Otherwise the last key uses >=, so the query
        // returns the current record and the ones after it.
        const QString op = keyOnly || !last ? QStringLiteral("=") : QStringLiteral(">=");
        terms << column + op + (unquoted(field->DataType()) ? field->AsString() : quoted(field->AsString()));
        const bool isString = field->DataType() == FieldType::String || field->DataType() == FieldType::FixedChar ||
                              field->DataType() == FieldType::WideString;
        allStrings = allStrings && isString;
        // The joined-key term uses + when SqlType is 0, and otherwise || with each column RPAD-ed
        // to its size. The value pads or cuts each key's text to its size, so 'AB' at size 4 and
        // 'X' at size 3 give 'AB  X  '.
        concatFields << (SqlType == 0 ? column : QStringLiteral("RPAD(%1,%2,' ')").arg(column).arg(field->Size()));
        concatValue += field->AsString().leftJustified(field->Size(), QLatin1Char(' '), true);
    }
    // The joined-key term is added only when every key found is a string type and keyOnly is
    // false.
    if (!keyOnly && allStrings && !concatFields.isEmpty())
        terms << concatFields.join(SqlType == 0 ? QStringLiteral("+") : QStringLiteral("||")) + QStringLiteral(">=") +
                     quoted(concatValue);
    QString condition = terms.join(QLatin1String(" and "));
    return condition;
}

void TfrmDouble::RequeryCurrent()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || !dm->cdsMain->Active() || dm->cdsMain->IsEmpty())
        return;
    // Right after a save only the saved record is fetched, and otherwise everything from it
    // onward; JustSaved is used up here.
    const QString condition = RequeryCondition(JustSaved);
    JustSaved = false;
    QueryWith(*dm->cdsMain, condition, LastOrder);
    LayoutPages();
}

QString TfrmDouble::MessageCentreText() const
{
    const TdmDouble* dm = DoubleModule();
    if (!dm)
        return {};
    QString condition;
    // The head's key condition ends the link path, and each key field of the head adds one
    // paragraph showing its label and value.
    dm->KeyCondition(condition);
    QString lines;
    for (const QString& key : dm->KeyFields().split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const dataset::Field* field = dm->cdsMain->FindField(keyName(key)))
            lines += QStringLiteral("<p>") + field->DisplayName() + QStringLiteral(" : ") + field->AsString() +
                     QStringLiteral("</p>");
    return QStringLiteral("Pelio:") + Brokers()->ProgramName + QStringLiteral("$$") +
           QStringLiteral("<font size=\"2\"><p>&nbsp</p> ") + QStringLiteral("<A href=\"pelio://Vorel/") +
           Brokers()->CompanyID + QLatin1Char('/') + Brokers()->ProgramID + QStringLiteral("/query/") + condition +
           QStringLiteral("\">") + lines + QStringLiteral("</font>") + QStringLiteral("</A>");
}

void TfrmDouble::QvPagerClick()
{
    TdmDouble* dm = DoubleModule();
    if (!dm || dm->cdsMain->State() != DataSetState::Browse)
        return;
    const QString message = MessageCentreText();
    QWidget* shell = nullptr;
    // If several top-level widgets carry this object name, the last one found is used.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("QRV_Cadrelle_MainMenu"))
            shell = top;
    if (!shell) {
        Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000032"), {text("目标窗口没找到！")}, 936, false);
        return;
    }
    // Calls the shell's ReceiveMessage by name and then minimises the form; this runs only while
    // the head is browsing.
    QMetaObject::invokeMethod(shell, "ReceiveMessage", Q_ARG(QString, message));
    showMinimized();
}

} // namespace qrv
