/*
 * Builds the consolidated-statement window's head page in code: bound edits, lookup edits and
 * combo boxes on a two-column grid, plus hidden combo boxes for the browse grid. The window
 * creates a TdmKtrv31 module and reaches it through Ktrv31Module. It adds its own save checks for
 * a duplicate key on add and a required subsidiary for category "2". It routes F2 and F3 lookups
 * for head fields, limits period typing to digits, and swallows Ctrl+Delete on the body grid.
 * Instead of letting the user start lines, it asks the module to generate the body. It also
 * recomputes the module's control states after each edit-mode change.
 */
#include "module/KTRV31CF.h"

#include "controls/FDBGrid.h"
#include "controls/QvDBText.h"
#include "controls/QvcEdit.h"
#include "forms/BoundControls.h"
#include "module/KTRV31CD.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/NamedProperty.h"
#include "server/Brokers.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTabWidget>

namespace qrv {

using dataset::ClientDataSet;
using dataset::DataSetState;

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// In each item the text after the tab matches the codes the module compares against, such as
// category "1"/"2", source "1" and nature "3".
const QStringList kCategories{text("1:母公司数据\t1"), text("2:上报数据\t2")};
const QStringList kSources{text("1:接收数据\t1"), text("2:手工输入\t2")};
const QStringList kNatures{text("1:资产负债表\t1"), text("2:损益表\t2"), text("3:现金流量表\t3"), text("9:其他\t9")};
// The cash-flow statement categories by number.
const QStringList kCashFlowNames{text("主表一\t11"), text("主表二\t12"), text("主表三\t13"), text("主表四\t14"),
                                 text("附表一\t21"), text("附表二\t22"), text("附表三\t23")};

// Where the head page's controls sit: two columns of captioned controls, rows 30 pixels apart.
constexpr int kLeft = 104;
constexpr int kRight = 464;
constexpr int kTop = 14;
constexpr int kRow = 30;
constexpr int kHeight = 22;

// Top of a head row: row 3 sits at 14 + 3 * 30 = 104.
int rowY(int row)
{
    return kTop + row * kRow;
}

// True only in Edit or Insert. Browse and every other state return false, which keeps F3 from
// touching TC003.
bool editing(const ClientDataSet& dataSet)
{
    return dataSet.State() == DataSetState::Edit || dataSet.State() == DataSetState::Insert;
}

} // namespace

TfrmKtrv31::TfrmKtrv31(QWidget* owner) : TfrmDouble(owner)
{
    setObjectName(QStringLiteral("frmKtrv31"));
    resize(900, 620);
    buildHead();
}

TdmKtrv31* TfrmKtrv31::Ktrv31Module() const
{
    // Null when the form has no module or its module is of another class.
    return qobject_cast<TdmKtrv31*>(DataModule);
}

TDataModuleClass TfrmKtrv31::DataModuleClass() const
{
    // Returns a factory that creates a TdmKtrv31 for the given owner.
    return [](QObject* owner) -> TdmRadical* { return new TdmKtrv31(owner); };
}

void TfrmKtrv31::buildHead()
{
    // All head controls bind to this source. If no child is named dsMain, they receive a null
    // source.
    dataset::DataSource* source = findChild<dataset::DataSource*>(QStringLiteral("dsMain"));
    // Sets name and geometry on the row grid, then the DataField property by name, so headFieldOf
    // can read it back.
    const auto place = [](QWidget* control, const char* name, const char* field, int x, int row, int width) {
        control->setObjectName(QString::fromLatin1(name));
        control->setGeometry(x, rowY(row), width, kHeight);
        SetPropValue(control, QStringLiteral("DataField"), QString::fromLatin1(field));
    };
    const auto edit = [&](const char* name, const char* field, const char* caption, int x, int row, int width) {
        auto* control = new TQvDBEdit(tbsHead1);
        control->SetDataSource(source);
        place(control, name, field, x, row, width);
        control->BoundLabel().SetCaption(text(caption));
        return control;
    };
    const auto lookupEdit = [&](const char* name, const char* field, const char* caption, int x, int row, int width) {
        auto* control = new TQvBtnDBEdit(tbsHead1);
        control->SetDataSource(source);
        place(control, name, field, x, row, width);
        control->BoundLabel().SetCaption(text(caption));
        return control;
    };
    const auto combo = [&](QWidget* parent, const char* name, const char* field, const QStringList& items) {
        auto* control = new TQvDBComboBox(parent);
        control->SetDataSource(source);
        control->setObjectName(QString::fromLatin1(name));
        control->SetDataField(QString::fromLatin1(field));
        control->SetMappedItems(items);
        return control;
    };
    // A source and a nature are never typed: they show what the data says.
    const auto display = [](TQvDBComboBox* control) {
        control->SetReadOnly(true);
        control->setFocusPolicy(Qt::NoFocus);
        SetPropValue(control, QStringLiteral("Color"), QStringLiteral("clBtnFace"));
        // The stylesheet greys the box and hides its drop-down arrow by giving it zero width.
        control->setStyleSheet(
            QStringLiteral("QComboBox { background-color: #f0f0f0; border: 1px solid #c8c8c8; "
                           "padding-left: 3px; } QComboBox::drop-down { width: 0px; border: none; }"));
    };

    edTC001 = edit("edTC001", "TC001", "合并报表年度", kLeft, 0, 64);
    edTC002 = edit("edTC002", "TC002", "合并报表期间", kRight, 0, 40);
    // Two characters match the two-digit periods that cdsMainTC002SetText produces.
    edTC002->setMaxLength(2);

    edTC003 = lookupEdit("edTC003", "TC003", "报表编号", kLeft, 1, 80);
    edTC003->setToolTip(text("[F2] 报表结构信息查询;[F3] 现金流量表类别查询"));
    edTC003->SetButtonHint(text("报表结构信息查询"));
    txtTC003C = new TQvDBText(tbsHead1);
    txtTC003C->setObjectName(QStringLiteral("txtTC003C"));
    txtTC003C->SetDataSource(source);
    txtTC003C->SetDataField(QStringLiteral("TC003C"));
    // txtTC003C and cboTC003 share the space right of edTC003; the module's showStatementName
    // makes exactly one of them visible.
    txtTC003C->setGeometry(kLeft + 108, rowY(1), 170, kHeight);
    cboTC003 = combo(tbsHead1, "cboTC003", "TC003", kCashFlowNames);
    cboTC003->setGeometry(kLeft + 104, rowY(1), 120, kHeight);
    cboTC003->SetReadOnly(true);
    cboTC003->setFrame(false);
    cboTC003->setStyleSheet(QStringLiteral("QComboBox::drop-down { width: 0px; border: none; }"));
    // Hidden until a nature "3" record shows it.
    cboTC003->setVisible(false);

    edTC005 = lookupEdit("edTC005", "TC005", "币种", kLeft, 2, 56);
    edTC005->setToolTip(text("[F2] 币种信息查询"));
    edTC005->SetButtonHint(text(" 币种信息查询"));
    txtTC005C = new TQvDBText(tbsHead1);
    txtTC005C->setObjectName(QStringLiteral("txtTC005C"));
    txtTC005C->SetDataSource(source);
    txtTC005C->SetDataField(QStringLiteral("TC005C"));
    txtTC005C->setGeometry(kLeft + 84, rowY(2), 150, kHeight);

    cboTC004 = combo(tbsHead1, "cboTC004", "TC004", kCategories);
    cboTC004->setGeometry(kRight, rowY(1), 130, kHeight);
    cboTC004->BoundLabel().SetCaption(text("类别"));
    edTC006 = edit("edTC006", "TC006", "子公司编号", kRight, 2, 130);

    edTC008 = lookupEdit("edTC008", "TC008", "备注", kLeft, 4, 470);
    edTC008->setToolTip(text("[F2]常用语查询"));
    edTC008->SetButtonHint(text("常用语查询"));

    cboTC009 = combo(tbsHead1, "cboTC009", "TC009", kNatures);
    cboTC009->setGeometry(kLeft, rowY(3), 130, kHeight);
    cboTC009->BoundLabel().SetCaption(text("报表性质"));
    display(cboTC009);
    cboTC007 = combo(tbsHead1, "cboTC007", "TC007", kSources);
    cboTC007->setGeometry(kRight, rowY(3), 130, kHeight);
    cboTC007->BoundLabel().SetCaption(text("来源码"));
    display(cboTC007);

    // The document has no status, so its status image stays empty.
    ImgConfirm = new QLabel(tbsHead1);
    ImgConfirm->setObjectName(QStringLiteral("ImgConfirm"));
    // Placed in the right column, 190 pixels right of its controls and level with row 0.
    ImgConfirm->setGeometry(kRight + 190, rowY(0), 96, 96);

    // The hidden cboTC003 sits right after edTC003, so it takes its turn in the tab order when
    // shown.
    QWidget* order[] = {edTC001, edTC002, edTC003, cboTC003, edTC005, cboTC004, edTC006, edTC008, cboTC009, cboTC007};
    // Pairs each control with the next one: ten controls give nine setTabOrder calls.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    // The browse grid edits category, source and nature through these lists.
    cboTC004G = combo(tbsBrowse, "cboTC004G", "TC004", kCategories);
    cboTC007G = combo(tbsBrowse, "cboTC007G", "TC007", kSources);
    cboTC009G = combo(tbsBrowse, "cboTC009G", "TC009", kNatures);
    for (QWidget* hidden :
         {static_cast<QWidget*>(cboTC004G), static_cast<QWidget*>(cboTC007G), static_cast<QWidget*>(cboTC009G)})
        hidden->setVisible(false);

    // rowY(5) is 164, so the head page is 204 pixels high.
    HeadPageHeight = rowY(5) + 40;
    // No free panels above the head or below the body.
    pnlHead->setFixedHeight(0);
    pnlFoot->setFixedHeight(0);
}

void TfrmKtrv31::ReadClientConfig()
{
    TfrmDouble::ReadClientConfig();
    // New records start in the year, edited ones in the currency.
    FirstAddControl = QStringLiteral("edTC001");
    FirstModifyControl = QStringLiteral("edTC005");
    SetRequiredFields(QStringLiteral("cdsMain:TC005"));
    if (TdmKtrv31* dm = Ktrv31Module())
        dm->SetDigitGroup(2, QStringLiteral("CdsBody1:TD007"));
}

void TfrmKtrv31::AfterOpen()
{
    TfrmDouble::AfterOpen();
    // Applied after the base opening so cboTC003 keeps the grey colour.
    SetPropValue(cboTC003, QStringLiteral("Color"), QStringLiteral("clBtnFace"));
}

bool TfrmKtrv31::CheckBeforeSave(ClientDataSet& dataSet)
{
    if (!TfrmDouble::CheckBeforeSave(dataSet))
        return false;
    TdmKtrv31* dm = Ktrv31Module();
    // Body saves, and saves without a module, pass as soon as the base check succeeds.
    if (!dm || &dataSet != dm->cdsMain)
        return true;
    bool result = true;
    ClientDataSet& head = *dm->cdsMain;
    // On add, the combination TC001+TC002+TC003+TC004 must not exist in FCSTC. The message names
    // the four labels joined by "+".
    if (EditModeValue == int(TEditMode::Add) &&
        !dm->CheckNotExists(*head.FieldByName(QStringLiteral("TC001")), QStringLiteral("FCSTC"), QStringLiteral("N"),
                            QStringLiteral("TC001,TC002,TC003,TC004"))) {
        QStringList labels;
        for (const char* name : {"TC001", "TC002", "TC003", "TC004"})
            labels << head.FieldByName(QString::fromLatin1(name))->DisplayLabel();
        Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000002"), {labels.join(QLatin1Char('+'))});
        result = false;
    }
    // Outside Browse, category "2" needs a non-blank subsidiary. This check runs even after the
    // first one failed, so both messages can appear, and either failure makes the result false.
    if (EditModeValue != int(TEditMode::Browse) &&
        head.FieldByName(QStringLiteral("TC004"))->AsString() == QLatin1String("2") &&
        head.FieldByName(QStringLiteral("TC006"))->AsString().trimmed().isEmpty()) {
        // Focus moves only to an edit that can take it, since the subsidiary edit may be closed by
        // source or category.
        if (edTC006->isVisible() && edTC006->isEnabled())
            edTC006->setFocus(Qt::OtherFocusReason);
        Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000003"),
                           {head.FieldByName(QStringLiteral("TC006"))->DisplayLabel()});
        result = false;
    }
    return result;
}

void TfrmKtrv31::FillEmptyBody()
{
    // Lines come from the statement structure; the user never starts one of his own.
    if (TdmKtrv31* dm = Ktrv31Module(); dm && EditModeValue != int(TEditMode::Browse))
        dm->GenerateBody();
}

void TfrmKtrv31::SetEditMode(int mode)
{
    // The base class changes the mode first; the control states are then derived from the module.
    TfrmDouble::SetEditMode(mode);
    // A cancelled new statement leaves no record to scroll to.
    if (TdmKtrv31* dm = Ktrv31Module(); dm && dm->cdsMain->Active())
        dm->ApplyControlStates();
}

void TfrmKtrv31::edTC002KeyPress(QChar& key)
{
    // Printable non-digits are dropped by nulling the key; control keys such as backspace pass
    // through.
    if (key.isPrint() && !(key >= QLatin1Char('0') && key <= QLatin1Char('9')))
        key = QChar();
}

void TfrmKtrv31::FormKeyPress(QChar& key)
{
    TfrmDouble::FormKeyPress(key);
    // Filters only keys the base handler left unconsumed while the period edit has focus.
    if (!key.isNull() && QApplication::focusWidget() == edTC002)
        edTC002KeyPress(key);
}

QString TfrmKtrv31::headFieldOf(QWidget* control) const
{
    // Empty for a null control and for any control of the body grid, so F2 and F3 act only on head
    // controls.
    if (!control || GridOf(control) == gdBody1)
        return QString();
    return GetPropValue(control, QStringLiteral("DataField")).trimmed();
}

void TfrmKtrv31::KeyF2(int& key, QWidget* control)
{
    // After the base handling, TC003 looks up FCSTA, TC005 looks up CMSMF and TC008 picks a
    // phrase; other head fields get nothing extra.
    TfrmDouble::KeyF2(key, control);
    TdmKtrv31* dm = Ktrv31Module();
    const QString name = headFieldOf(control);
    if (!dm || name.isEmpty())
        return;
    ClientDataSet& head = *dm->cdsMain;
    if (name == QLatin1String("TC003"))
        LookupField(*head.FieldByName(name), QStringLiteral("FCSTA"), Variant(), QStringLiteral("01"));
    else if (name == QLatin1String("TC005"))
        LookupField(*head.FieldByName(name), QStringLiteral("CMSMF"), Variant(), QStringLiteral("01"));
    else if (name == QLatin1String("TC008"))
        PickPhrase(*head.FieldByName(name));
}

void TfrmKtrv31::KeyF3(int& key, QWidget* control)
{
    TfrmDouble::KeyF3(key, control);
    TdmKtrv31* dm = Ktrv31Module();
    // Acts only while the head is in Edit or Insert and the control is bound to TC003. It looks up
    // ACTTG, which TC003's validation treats as a cash-flow statement.
    if (!dm || !editing(*dm->cdsMain) || headFieldOf(control) != QLatin1String("TC003"))
        return;
    LookupField(*dm->cdsMain->FieldByName(QStringLiteral("TC003")), QStringLiteral("ACTTG"), Variant(),
                QStringLiteral("01"));
}

bool TfrmKtrv31::eventFilter(QObject* watched, QEvent* event)
{
    // The body offers no deletion of lines by key.
    if (gdBody1 && watched == gdBody1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Ctrl+Delete is consumed; plain Delete and all other keys reach the base filter.
        if (key->key() == Qt::Key_Delete && key->modifiers().testFlag(Qt::ControlModifier))
            return true;
    }
    return TfrmDouble::eventFilter(watched, event);
}

} // namespace qrv
