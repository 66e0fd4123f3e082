/*
 * Runs a query-by-example dialog. A filter is built either as rows of field, operator, value and
 * logic in the general grid, or as terms appended to the head and body memos on the advanced
 * pages, and the advanced pages also carry a sort list. SetHeadSource (and then SetBodySource)
 * fills the field lists and records_, loads saved schemes and translates the form once; ShowQuery
 * then runs the dialog modally and buildCondition turns the current page into condition and order
 * text. Schemes are read, saved, renamed and deleted on the server through schemeCall, and are
 * read back from the owner data module's cdsSaveCondition. InstallQueryByExample registers the
 * form with the query factory.
 */
#include "query/QvQBE.h"

#include "controls/QvcEdit.h"
#include "datamodules/RadicalCD.h"
#include "forms/RadicalCF.h"
#include "language/CodeConverter.h"
#include "platform/automation/AutomationObject.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/ControlType.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "query/DocuConditionCF.h"
#include "query/SchemeDetailModel.h"
#include "query/TabStopDelegate.h"
#include "runtime/LibDates.h"
#include "runtime/LibStrs.h"
#include "server/Brokers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <stdexcept>

namespace qrv {

using dataset::ClientDataSet;
using dataset::Field;
using dataset::FieldType;

namespace {

// Compared against an upper-cased name, so matching ignores case; fieldItems moves these fields to
// the end of every field list.
const QStringList kAuditFields = {
    QStringLiteral("COMPANY"),  QStringLiteral("CREATOR"),   QStringLiteral("USR_GROUP"), QStringLiteral("CREATE_DATE"),
    QStringLiteral("MODIFIER"), QStringLiteral("MODI_DATE"), QStringLiteral("FLAG")};
// Matched exactly and case-sensitively; for the ATTACH head table only these fields are listed
// under their own names.
const QStringList kAttachFields = {
    QStringLiteral("Parent"),   QStringLiteral("KeyValues"), QStringLiteral("CompanyID"), QStringLiteral("UserID"),
    QStringLiteral("Type"),     QStringLiteral("SeqNo"),     QStringLiteral("FileName"),  QStringLiteral("DocID"),
    QStringLiteral("Revision"), QStringLiteral("AddDate"),   QStringLiteral("AddTime"),   QStringLiteral("KeyFields")};

bool isAudit(const QString& name)
{
    // The list holds upper-case names, so "Creator" and "CREATOR" both count as audit fields.
    return kAuditFields.contains(name.toUpper());
}

// A name ending in digits that count from 1: the table's own columns.
bool numberedName(const QString& name, int digits)
{
    bool ok = false;
    // The last `digits` characters must parse as a number of at least 1: with digits 3, "MA001"
    // gives 1 and passes, "MA000" gives 0 and fails, and "MAX01" fails to parse.
    const int number = name.right(digits).toInt(&ok);
    // A name made only of digits is rejected, because it must be longer than its numeric suffix.
    return ok && number >= 1 && name.size() > digits;
}

// Column order of sg1; the header labels in buildForm and the TQBERow fields in GridRows follow
// it.
enum GridColumn { colField = 0, colOperator = 1, colValue = 2, colLogic = 3 };

// The grid's pick lists: a combo box for the field, operator and logic columns and for values with a list.
class TQBEGridDelegate : public QStyledItemDelegate {
public:
    using PickList = std::function<QStringList(int row, int column)>;
    using NumberOnly = std::function<bool(int row)>;
    using Mask = std::function<QString(int row)>;
    // The three callbacks are asked again at each editor creation, so the editor always reflects
    // the field currently chosen in that row.
    TQBEGridDelegate(QObject* parent, PickList pickList, NumberOnly numberOnly, Mask mask)
        : QStyledItemDelegate(parent), pickList_(std::move(pickList)), numberOnly_(std::move(numberOnly)),
          mask_(std::move(mask))
    {
    }

    // A non-empty pick list gives a combo box; otherwise the default line edit is used, and it is
    // restricted only in the value column.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStringList items = pickList_(index.row(), index.column());
        if (!items.isEmpty()) {
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("sg1Pick"));
            box->addItems(items);
            // Field, operator and logic combos cannot be typed into, so the grid only ever holds
            // entries from their lists; value combos accept free text under the row's mask.
            box->setEditable(index.column() == colValue);
            if (box->isEditable())
                box->lineEdit()->setInputMask(mask_(index.row()));
            return box;
        }
        // The cast yields null if the default editor is not a line edit, and then no validator or
        // mask is applied.
        auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (edit && index.column() == colValue && numberOnly_(index.row()))
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), edit));
        if (edit && index.column() == colValue)
            edit->setInputMask(mask_(index.row()));
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The cell text is matched against the list; editable boxes show unmatched text as typed,
        // while a non-editable box keeps its first item, which setModelData then writes back.
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            const QString text = index.data().toString();
            const int at = box->findText(text);
            if (at >= 0)
                box->setCurrentIndex(at);
            else if (box->isEditable())
                box->setEditText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            // The visible label is stored, not item data, so the grid always holds labels and
            // captions that later lookups compare by text.
            model->setData(index, box->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    PickList pickList_;
    NumberOnly numberOnly_;
    Mask mask_;
};

// The trimmed label is both the text shown in the grid's field column and the key that recordOfRow
// looks up, so both sides trim in the same way.
QString caption(const Field* field)
{
    return field->DisplayLabel().trimmed();
}

// Dates carry the company's date mask; a mask with one date separator holds a year and month.
TRecordInfo::MaskKind maskKindOf(const QString& editMask, const QString& dateMask, const QString& separator)
{
    // No edit mask means no date handling.
    if (editMask.isEmpty())
        return TRecordInfo::MaskKind::None;
    // Only an exact match with the company date mask counts as a full date.
    if (editMask == dateMask)
        return TRecordInfo::MaskKind::Date;
    // Only the part before the first ';' is checked, and the first character of the separator is
    // counted there: with separator "/", "0000/00;1;_" has one and is a year-month, while a
    // different full date mask with two is None.
    if (!separator.isEmpty() && editMask.section(QLatin1Char(';'), 0, 0).count(separator.left(1)) == 1)
        return TRecordInfo::MaskKind::YearMonth;
    return TRecordInfo::MaskKind::None;
}

} // namespace

// All widgets exist after construction; operator lines, headers and messages are only translated
// later by translateOnce.
TQBEForm::TQBEForm(QWidget* owner) : TfrmQvDialog(owner)
{
    setObjectName(QStringLiteral("QBEForm"));
    setWindowFlag(Qt::Dialog);
    buildForm();
}

TQBEForm::~TQBEForm() = default;

// Builds the row-limit bar, the three tabs, the scheme panel and the OK/Cancel buttons, then wires
// the signals; the grid delegate reads operatorLines_ lazily, so setting it near the end is
// enough.
void TQBEForm::buildForm()
{
    SetCaption(QStringLiteral("设置查询条件"));
    resize(640, 470);
    auto* outer = new QVBoxLayout(this);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* top = new QHBoxLayout(Panel2);
    top->setContentsMargins(4, 2, 4, 2);
    auto* topLabel = new QLabel(QStringLiteral("总信息笔数限制"), Panel2);
    cbTopRow = new QComboBox(Panel2);
    cbTopRow->setObjectName(QStringLiteral("cbTopRow"));
    // The row limit is typed or picked, digits only; GetRowLimit falls back to 500 when the text
    // does not parse.
    cbTopRow->setEditable(true);
    cbTopRow->addItems({QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("100"), QStringLiteral("200"),
                        QStringLiteral("1000"), QStringLiteral("1500")});
    cbTopRow->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), cbTopRow));
    topLabel->setBuddy(cbTopRow);
    top->addWidget(topLabel);
    top->addWidget(cbTopRow);
    top->addStretch();
    outer->addWidget(Panel2);

    auto* middle = new QHBoxLayout;
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    middle->addWidget(PageControl1, 1);

    // General tab.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* general = new QVBoxLayout(TabSheet1);
    // Starts with one row; SetHeadSource and LoadScheme rebuild the rows.
    sg1 = new QTableWidget(1, 4, TabSheet1);
    sg1->setObjectName(QStringLiteral("sg1"));
    sg1->setHorizontalHeaderLabels(
        {QStringLiteral("查询字段"), QStringLiteral("操作符"), QStringLiteral("条件"), QStringLiteral("AND/OR")});
    sg1->horizontalHeader()->setSectionResizeMode(colValue, QHeaderView::Stretch);
    sg1->setColumnWidth(colField, 130);
    sg1->setColumnWidth(colOperator, 90);
    sg1->setColumnWidth(colLogic, 60);
    sg1->verticalHeader()->setDefaultSectionSize(22);
    sg1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any trigger opens the editor, so selecting a cell with the keyboard or mouse starts editing
    // at once.
    sg1->setEditTriggers(QAbstractItemView::AllEditTriggers);
    sg1->setAlternatingRowColors(true);
    // The rows alternate in the two greens of the suite's query grids.
    sg1->setStyleSheet(QStringLiteral("QTableWidget { background: #FBFFEC; alternate-background-color: #CEF9E7; "
                                      "color: black; }"));
    // The lambdas capture this and read records_, operatorLines_ and logicWords_ when an editor
    // opens, not when the delegate is made.
    sg1->setItemDelegate(new TQBEGridDelegate(
        sg1,
        [this](int row, int column) -> QStringList {
            // The field column offers every record caption, in records_ order.
            if (column == colField) {
                QStringList captions;
                for (int i = 0; i < records_.Count(); ++i)
                    captions << records_.Info(i).Caption;
                return captions;
            }
            if (column == colOperator)
                return qbe::OperatorLabels(operatorLines_);
            if (column == colLogic)
                return logicWords_;
            // A row whose field caption is blank or unknown gets no list, so its value is a plain
            // line edit.
            const TRecordInfo* info = recordOfRow(row);
            if (!info)
                return {};
            // Check-box fields take Y or N; gridFieldChosen seeds N when such a field is chosen.
            if (info->CheckBox)
                return {QStringLiteral("Y"), QStringLiteral("N")};
            QStringList labels;
            // Value list lines hold "label\tvalue"; only the label is offered and stored in the
            // grid.
            for (const QString& line : info->ValueList)
                labels << line.section(QLatin1Char('\t'), 0, 0);
            return labels;
        },
        [this](int row) {
            const TRecordInfo* info = recordOfRow(row);
            // The digits-and-dots validator applies only to numeric fields that have no value
            // list.
            return info && qbe::IsNumberType(info->DataType) && info->ValueList.isEmpty();
        },
        [this](int row) {
            const TRecordInfo* info = recordOfRow(row);
            return info ? qbe::InputMask(info->EditMask) : QString();
        }));
    // The grid itself receives key presses and its viewport receives clicks and wheel turns;
    // eventFilter handles both.
    sg1->installEventFilter(this);
    sg1->viewport()->installEventFilter(this);
    connect(sg1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int previousRow, int previousColumn) {
                // The cell being left is checked first, and only if its row still exists, since
                // key handling may already have removed it.
                if (previousColumn == colValue && previousRow >= 0 && previousRow < sg1->rowCount())
                    gridValueLeft(previousRow);
                // Runs for every new current cell, filling blank operator and logic cells of that
                // row.
                gridCellSelected(row, column);
            });
    connect(sg1, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // cellChanged fires on user edits and on programmatic setText alike, which is why the code
        // that fills cells blocks the grid's signals.
        if (column == colField)
            gridFieldChosen(row);
    });
    general->addWidget(sg1);
    PageControl1->addTab(TabSheet1, QStringLiteral("一般选项"));

    // Advanced and body tabs share their shape.
    auto conditionPage = [this](const char* name, QComboBox*& field, QComboBox*& op, QComboBox*& value,
                                QCheckBox*& check, QPushButton*& assign, QPushButton*& clear, QGroupBox*& logic,
                                QRadioButton*& andButton, QRadioButton*& orButton, QPlainTextEdit*& memo,
                                const QString& suffix) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromLatin1(name));
        auto* grid = new QGridLayout(page);
        field = new QComboBox(page);
        field->setObjectName(QStringLiteral("cboField") + suffix);
        field->setMinimumWidth(170);
        op = new QComboBox(page);
        op->setObjectName(QStringLiteral("CbOperator") + suffix);
        // Only the first nine operators are offered, and assign passes the chosen index to
        // AdvancedTerm, so this list's order must match operatorLines_.
        op->addItems(qbe::OperatorLabels(qbe::DefaultOperatorLines()).mid(0, 9));
        value = new QComboBox(page);
        value->setObjectName(QStringLiteral("cboValue") + suffix);
        value->setEditable(true);
        value->setMinimumWidth(140);
        check = new QCheckBox(page);
        check->setObjectName(QStringLiteral("ckbValue") + suffix);
        check->hide();
        assign = new QPushButton(QStringLiteral("添加(&A)"), page);
        assign->setObjectName(QStringLiteral("BbAssign") + suffix);
        clear = new QPushButton(QStringLiteral("清除(&L)"), page);
        clear->setObjectName((suffix.isEmpty() ? QStringLiteral("BBClear") : QStringLiteral("BBClear2")));
        logic = new QGroupBox(QStringLiteral("条件关系"), page);
        logic->setObjectName(QStringLiteral("rgLogic") + suffix);
        auto* logicLayout = new QHBoxLayout(logic);
        andButton = new QRadioButton(QStringLiteral("AND"), logic);
        orButton = new QRadioButton(QStringLiteral("OR"), logic);
        andButton->setChecked(true);
        logicLayout->addWidget(andButton);
        logicLayout->addWidget(orButton);
        // Stays disabled until the memo has a first term; assign enables it and the clear buttons
        // disable it again.
        logic->setEnabled(false);
        memo = new QPlainTextEdit(page);
        memo->setObjectName(QStringLiteral("Memo") + (suffix.isEmpty() ? QStringLiteral("1") : QStringLiteral("2")));
        grid->addWidget(field, 0, 0);
        grid->addWidget(op, 0, 1);
        grid->addWidget(value, 0, 2);
        // The check box shares the value cell; prepareValueEditor shows exactly one of the two.
        grid->addWidget(check, 0, 2);
        grid->addWidget(assign, 0, 3);
        grid->addWidget(logic, 1, 0, 1, 2);
        grid->addWidget(clear, 1, 3);
        grid->addWidget(memo, 2, 0, 1, 4);
        return std::pair{page, grid};
    };
    auto [advanced, advancedGrid] = conditionPage("TabSheet2", cboField, CbOperator, cboValue, ckbValue, BbAssign,
                                                  BBClear, rgLogic, rbAnd, rbOr, Memo1, QString());
    TabSheet2 = advanced;
    // Hidden until SetBodySource shows it; checking it reveals the body tab through chkBodyClick.
    chkBody = new QCheckBox(QStringLiteral("含单身筛选条件"), TabSheet2);
    chkBody->setObjectName(QStringLiteral("chkBody"));
    chkBody->hide();
    advancedGrid->addWidget(chkBody, 1, 2);
    auto* sortLabel = new QLabel(QStringLiteral("设置排序字段"), TabSheet2);
    ListBox1 = new QListWidget(TabSheet2);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox2 = new QListWidget(TabSheet2);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    // Items can be dragged to reorder them, and buildCondition and schemeText read them in row
    // order, so their order is the sort order.
    ListBox2->setDragDropMode(QAbstractItemView::InternalMove);
    SpeedButton1 = new QToolButton(TabSheet2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral(">"));
    SpeedButton2 = new QToolButton(TabSheet2);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral("<"));
    auto* sortButtons = new QVBoxLayout;
    sortButtons->addStretch();
    sortButtons->addWidget(SpeedButton1);
    sortButtons->addWidget(SpeedButton2);
    sortButtons->addStretch();
    auto* sort = new QHBoxLayout;
    sort->addWidget(ListBox1);
    sort->addLayout(sortButtons);
    sort->addWidget(ListBox2);
    advancedGrid->addWidget(sortLabel, 3, 0, 1, 4);
    advancedGrid->addLayout(sort, 4, 0, 1, 4);
    PageControl1->addTab(TabSheet2, QStringLiteral("高级设置"));
    auto [bodyPage, bodyGrid] = conditionPage("TabSheet3", cboField2, CbOperator2, cboValue2, ckbValue2, BbAssign2,
                                              BBClear2, rgLogic2, rbAnd2, rbOr2, Memo2, QStringLiteral("2"));
    Q_UNUSED(bodyGrid);
    TabSheet3 = bodyPage;
    PageControl1->addTab(TabSheet3, QStringLiteral("单身设置"));
    // Tab index 2 is the body page; only chkBodyClick and LoadScheme make it visible.
    PageControl1->setTabVisible(2, false);

    // Saved schemes.
    pnlCondition = new QGroupBox(QStringLiteral(" 查询方案"), this);
    pnlCondition->setObjectName(QStringLiteral("pnlCondition"));
    pnlCondition->setFixedWidth(180);
    auto* schemes = new QVBoxLayout(pnlCondition);
    auto* tools = new QGridLayout;
    auto tool = [this](const char* name, const QString& text) {
        auto* button = new QToolButton(pnlCondition);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return button;
    };
    btnInsert = tool("btnInsert", QStringLiteral("保存(&N)"));
    btnOpen = tool("btnOpen", QStringLiteral("开启(&O)"));
    btnDelete = tool("btnDelete", QStringLiteral("删除(&D)"));
    ToolButton1 = tool("ToolButton1", QStringLiteral("…"));
    auto* mnList = new QMenu(ToolButton1);
    mnList->setObjectName(QStringLiteral("mnList"));
    const QString styles[] = {QStringLiteral("大型图标(&G)"), QStringLiteral("小型图标(&M)"),
                              QStringLiteral("清单(&L)"), QStringLiteral("详细信息(&D)")};
    // styles is indexed by the style value, so the enumerators from vsIcon to vsReport must stay
    // within the array's four entries.
    for (int style = vsIcon; style <= vsReport; ++style)
        mnList->addAction(styles[style], this, [this, style] { SetViewStyle(style); });
    ToolButton1->setMenu(mnList);
    // A click on the button body cycles the style through ToolButton1Click; the arrow opens the
    // menu.
    ToolButton1->setPopupMode(QToolButton::MenuButtonPopup);
    int at = 0;
    for (QToolButton* b : {btnInsert, btnOpen, btnDelete, ToolButton1}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Two columns: insert and open on the first row, delete and the style button on the
        // second.
        tools->addWidget(b, at / 2, at % 2);
        ++at;
    }
    schemes->addLayout(tools);
    schemeViews_ = new QStackedWidget(pnlCondition);
    lstCondition = new QListWidget(schemeViews_);
    lstCondition->setObjectName(QStringLiteral("lstCondition"));
    lstCondition->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    lstCondition->setResizeMode(QListView::Adjust);
    lstDetail = new QTreeView(schemeViews_);
    lstDetail->setObjectName(QStringLiteral("lstDetail"));
    lstDetail->setRootIsDecorated(false);
    lstDetail->setEditTriggers(lstCondition->editTriggers());
    // The detail model wraps the list widget's own model, so both views show the same scheme
    // items, with the detail view also showing the DateRole that loadSchemes sets.
    detailModel_ = new TSchemeDetailModel(lstCondition->model(), lstDetail);
    lstDetail->setModel(detailModel_);
    lstDetail->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstDetail->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lstDetail->header()->setStretchLastSection(false);
    schemeViews_->addWidget(lstCondition);
    schemeViews_->addWidget(lstDetail);
    // Both views show one list: the row chosen in one is the row of the other.
    connect(lstDetail->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { lstCondition->setCurrentRow(current.row()); });
    connect(lstCondition, &QListWidget::currentRowChanged, this, [this](int row) {
        // The guard stops the two selection handlers from re-triggering each other endlessly.
        if (lstDetail->currentIndex().row() != row)
            lstDetail->setCurrentIndex(detailModel_->index(row, 0));
    });
    connect(lstDetail, &QTreeView::doubleClicked, this, [this] { btnOpenClick(); });
    schemes->addWidget(schemeViews_);
    // Schemes open in the detail view.
    SetViewStyle(vsReport);
    middle->addWidget(pnlCondition);
    outer->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BBOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BBOK->setObjectName(QStringLiteral("BBOK"));
    BBCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BBCancel->setObjectName(QStringLiteral("BBCancel"));
    buttons->addWidget(BBOK);
    buttons->addWidget(BBCancel);
    outer->addLayout(buttons);

    // Default operators until translateOnce possibly loads translated lines.
    operatorLines_ = qbe::DefaultOperatorLines();

    connect(BBOK, &QPushButton::clicked, this, [this] {
        // An open cell editor must hand its text to the grid before the condition is built from
        // it.
        commitGrid();
        SetModalResult(dialogs::mrOk);
    });
    connect(BBCancel, &QPushButton::clicked, this, [this] { SetModalResult(dialogs::mrCancel); });
    connect(BbAssign, &QPushButton::clicked, this, &TQBEForm::BbAssignClick);
    connect(BbAssign2, &QPushButton::clicked, this, &TQBEForm::BbAssign2Click);
    connect(BBClear, &QPushButton::clicked, this, &TQBEForm::BBClearClick);
    connect(BBClear2, &QPushButton::clicked, this, &TQBEForm::BBClear2Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TQBEForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TQBEForm::SpeedButton2Click);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TQBEForm::SpeedButton1Click);
    connect(ListBox2, &QListWidget::itemDoubleClicked, this, &TQBEForm::SpeedButton2Click);
    connect(chkBody, &QCheckBox::toggled, this, &TQBEForm::chkBodyClick);
    connect(btnInsert, &QToolButton::clicked, this, &TQBEForm::btnInsertClick);
    connect(btnOpen, &QToolButton::clicked, this, &TQBEForm::btnOpenClick);
    connect(btnDelete, &QToolButton::clicked, this, &TQBEForm::btnDeleteClick);
    connect(ToolButton1, &QToolButton::clicked, this, &TQBEForm::ToolButton1Click);
    connect(lstCondition, &QListWidget::itemDoubleClicked, this, &TQBEForm::btnOpenClick);
    connect(lstCondition, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // itemChanged also fires when loadSchemes or RenameScheme set item text or data; renaming_
        // is raised around those so only user edits reach RenameScheme.
        if (!renaming_)
            RenameScheme(lstCondition->row(item), item->text());
    });
    for (QComboBox* value : {cboValue, cboValue2}) {
        connect(value->lineEdit(), &QLineEdit::editingFinished, value, [value] {
            // A masked field left untouched shows only its literal characters; clearing it keeps
            // that from counting as a value.
            if (!value->lineEdit()->inputMask().isEmpty() && qbe::HoldsOnlyLiterals(value->currentText()))
                value->lineEdit()->clear();
        });
    }
    // Field lines show caption and field name in two columns; a line too wide for its list shows as a hint.
    const bool chinese =
        QvConverter->UICodePage() == QLatin1String("936") || QvConverter->UICodePage() == QLatin1String("950");
    for (QComboBox* box : {cboField, cboField2})
        box->view()->setItemDelegate(new TTabStopDelegate(box, Qt::UserRole, chinese));
    for (QListWidget* list : {ListBox1, ListBox2}) {
        list->setItemDelegate(new TTabStopDelegate(list, Qt::UserRole, chinese));
        // Mouse tracking sends MouseMove without a pressed button, which sortListHover needs for
        // its hint.
        list->setMouseTracking(true);
        list->viewport()->installEventFilter(this);
    }
    // Each field change rebuilds the value editor for that field's type, mask and value list.
    connect(cboField, &QComboBox::currentIndexChanged, this, [this] { prepareValueEditor(false); });
    connect(cboField2, &QComboBox::currentIndexChanged, this, [this] { prepareValueEditor(true); });
    // OK is the default button only while the general page is showing.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) { BBOK->setDefault(page == 0); });
}

// Runs once per form, guarded by translated_; SetHeadSource calls it after its first fieldItems
// and loadSchemes, so those run untranslated the first time.
void TQBEForm::translateOnce()
{
    if (translated_)
        return;
    QString text;
    // GetResText fills text and returns true when it has a value (the last argument is the
    // fallback); only then are the operator lines replaced, with blank lines dropped.
    if (GetResText(QStringLiteral("TQBEForm"), QStringLiteral("C_Operators"), text, true,
                   qbe::DefaultOperatorLines().join(QLatin1Char('\n'))))
        operatorLines_ = text.split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    // The operator combos are refilled so their indices match the new operatorLines_.
    for (QComboBox* box : {CbOperator, CbOperator2}) {
        box->clear();
        box->addItems(qbe::OperatorLabels(operatorLines_).mid(0, 9));
    }
    const char* headers[] = {"Cells00", "Cells10", "Cells20"};
    // Only the first three headers are translated; the logic column keeps its label.
    for (int column = 0; column < 3; ++column) {
        if (GetResText(QStringLiteral("TQBEForm"), QString::fromLatin1(headers[column]), text, true,
                       sg1->horizontalHeaderItem(column)->text()))
            sg1->horizontalHeaderItem(column)->setText(text);
    }
    GetResText(QStringLiteral("TQBEForm"), QStringLiteral("moMsgLngLines"), text, false, QString());
    // Empty lines are kept so every message keeps its fixed index for MessageLine and showError.
    moMsgLNG = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    detailModel_->SetHeaders(MessageLine(2), MessageLine(3));
    QvConverter->TranslateForm(this, VarArrayOf({}), false);
    // A Big5 interface types its row limit: the translation must not leave it a list only.
    if (QvConverter->UICodePage() == QLatin1String("950") && !cbTopRow->isEditable()) {
        cbTopRow->setEditable(true);
        cbTopRow->lineEdit()->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), cbTopRow));
    }
    translated_ = true;
}

QString TQBEForm::MessageLine(int index) const
{
    // An index beyond the loaded lines yields an empty string rather than failing.
    return moMsgLNG.value(index);
}

TQBEDates TQBEForm::dates() const
{
    // The separator falls back to "/" when none is set.
    return {DateKind, DateSeparator.isEmpty() ? QStringLiteral("/") : DateSeparator};
}

// Returns three parallel lists with one entry per listed field at the same index: the
// "caption\ttoken" line, the field name and the data type; audit fields always come last, and a
// null dataset gives empty lists.
TQBEForm::FieldItems TQBEForm::fieldItems(ClientDataSet* dataSet, const QString& table, const QString& selectList,
                                          bool body) const
{
    FieldItems first, audit;
    if (!dataSet)
        return first;
    const bool otherPage =
        QvConverter->UICodePage() != QLatin1String("936") && QvConverter->UICodePage() != QLatin1String("950");
    // Captions are padded to 14 characters under code pages 936 and 950 and to 22 under any other.
    const int pad = otherPage ? 22 : 14;
    const bool attach = table == QLatin1String("ATTACH");
    for (Field* field : dataSet->Fields()) {
        if (field->FieldKind() != dataset::FieldKind::Data)
            continue;
        const QString name = field->FieldName();
        QString text = caption(field);
        // Before translation the caption is converted from interface to data text.
        if (!translated_)
            text = VarToStr(QvConverter->ConvertUiToData(text));
        auto add = [&](FieldItems& group, const QString& token) {
            group.items << PadRight(text, pad) + QLatin1Char('\t') + token;
            group.names << name;
            group.types << field->DataType();
        };
        if (isAudit(name)) {
            add(audit, name);
            continue;
        }
        // Two-digit suffixes count for head and body; three-digit ones only for the body.
        const bool numbered = numberedName(name, 2) || (body && numberedName(name, 3));
        // For ATTACH, every body field and the head fields in kAttachFields use their plain name;
        // otherwise visible numbered fields do, while hidden numbered ones fall through and are
        // skipped below.
        if (attach ? (body || kAttachFields.contains(name)) : (numbered && field->Visible())) {
            add(first, name);
            continue;
        }
        if (!field->Visible())
            continue;
        QString token = name;
        // Finds the select item that names this field and takes the expression before " name": for
        // item " B.MB002 Cust" and field "Cust", the token becomes "B.MB002"; an item without "
        // name" leaves the token as the field name.
        for (const QString& item : selectList.split(QLatin1Char(','))) {
            if (body && item.contains(QLatin1String("SELECT")))
                break;
            if (!item.contains(name))
                continue;
            const qsizetype at = item.indexOf(QLatin1Char(' ') + name);
            if (at >= 0)
                token = item.left(at).trimmed();
            break;
        }
        add(first, token);
    }
    // Audit entries are appended after all others, keeping the three lists aligned.
    first.items << audit.items;
    first.names << audit.names;
    first.types << audit.types;
    return first;
}

void TQBEForm::fillFieldBox(QComboBox* box, const FieldItems& items)
{
    // Signals are blocked so clearing and refilling does not fire currentIndexChanged for each
    // item.
    box->blockSignals(true);
    box->clear();
    for (const QString& item : items.items)
        box->addItem(item.section(QLatin1Char('\t'), 0, 0).trimmed(), item);
    box->blockSignals(false);
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

void TQBEForm::fillGeneralFields()
{
    // records_ is rebuilt from scratch; without a head dataset the grid offers no fields and
    // canAddRow refuses new rows.
    records_.Clear();
    if (!head_)
        return;
    const QString dateMask = DateEditMask(DateKind, DateSeparator);
    for (Field* field : head_->Fields()) {
        // Only visible data fields of text or number type qualify.
        if (field->FieldKind() != dataset::FieldKind::Data || !field->Visible() ||
            !(qbe::IsTextType(field->DataType()) || qbe::IsNumberType(field->DataType())))
            continue;
        bool offered = true;
        TRecordInfo info;
        // GeneralExpression reports through offered whether the field may be queried; a field it
        // declines is not listed.
        info.Expression = qbe::GeneralExpression(field->FieldName(), headTable_, headSelect_, &offered);
        if (!offered)
            continue;
        info.Caption = caption(field);
        info.DataType = field->DataType();
        const dataset::ControlTypeEntry control = dataset::FindControlType(head_->ControlType(), field->FieldName());
        // Check-box fields get no mask, since their value is Y or N.
        if (control.kind == dataset::ControlTypeEntry::Kind::CheckBox) {
            info.CheckBox = true;
        } else {
            info.EditMask = field->EditMask();
            info.Mask = maskKindOf(info.EditMask, dateMask, DateSeparator);
        }
        // The value list comes from a matching combo box on the owner form, if any.
        info.ValueList = ownerValueList(field->FieldName());
        // Stored under the field name; the grid finds records by caption through FindByCaption.
        records_.Add(field->FieldName(), info);
    }
}

void TQBEForm::SetHeadSource(ClientDataSet* head, const QString& table, bool hideRowLimit, const QString& selectList,
                             const QString& keys)
{
    head_ = head;
    headTable_ = table;
    headKeys_ = keys;
    // ATTACH uses a fixed select list; any other table uses the caller's list after
    // NormalSelectList.
    headSelect_ = table == QLatin1String("ATTACH")
                      ? QStringLiteral("QRVMA.MA002 UserName, ADM.MB002 ProgName, QRV.MB002 CompanyName, "
                                       "DMS.Status, DMS.DocName, DMS.DocType, DMS.Description")
                      : qbe::NormalSelectList(selectList);
    headFields_ = fieldItems(head_, headTable_, headSelect_, false);
    fillFieldBox(cboField, headFields_);
    ListBox1->clear();
    for (const QString& item : headFields_.items)
        ListBox1->addItem(item);
    // The window shrinks by 33 pixels only when the row-limit bar is on screen at the time it is
    // hidden.
    if (hideRowLimit && Panel2->isVisible()) {
        Panel2->hide();
        resize(width(), height() - 33);
    }
    Panel2->setVisible(!hideRowLimit);
    PageControl1->setCurrentIndex(0);
    loadSchemes();
    translateOnce();
    fillGeneralFields();
    // One row per key field the user sees, the cursor on the first row's value.
    sg1->blockSignals(true);
    sg1->setRowCount(0);
    // One row per visible key field that exists: keys "MA001, MA002" give two rows, each with the
    // first operator, an empty value and the first logic word.
    for (const QString& key : keys.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        Field* field = head_ ? head_->FindField(key.trimmed()) : nullptr;
        if (!field || !field->Visible())
            continue;
        const int row = sg1->rowCount();
        sg1->insertRow(row);
        sg1->setItem(row, colField, new QTableWidgetItem(caption(field)));
        sg1->setItem(row, colOperator, new QTableWidgetItem(qbe::OperatorLabels(operatorLines_).value(0)));
        sg1->setItem(row, colValue, new QTableWidgetItem);
        sg1->setItem(row, colLogic, new QTableWidgetItem(logicWords_.value(0)));
    }
    if (sg1->rowCount() == 0)
        addRow(0);
    sg1->blockSignals(false);
    // Set after unblocking so currentCellChanged runs gridCellSelected for the first row.
    sg1->setCurrentCell(0, colValue);
}

void TQBEForm::SetBodySource(ClientDataSet* body, const QString& table, const QString& joins, const QString& selectList,
                             const QString& keys)
{
    body_ = body;
    bodyTable_ = table;
    if (!joins.trimmed().isEmpty())
        bodyJoins_ = joins;
    bodySelect_ = qbe::NormalSelectList(selectList);
    bodyKeys_ = keys;
    // Reads the row-limit bar's state, so SetHeadSource must run first to apply hideRowLimit.
    chkBody->setVisible(!Panel2->isHidden());
    bodyFields_ = fieldItems(body_, bodyTable_, bodySelect_, true);
    fillFieldBox(cboField2, bodyFields_);
}

void TQBEForm::SetDefaultRowLimit(int rows)
{
    const QString text = QString::number(rows);
    int at = cbTopRow->findText(text);
    // A value not in the list is inserted at the top and chosen: 300 becomes item 0, while 1000 is
    // found at index 4.
    if (at < 0) {
        cbTopRow->insertItem(0, text);
        at = 0;
    }
    cbTopRow->setCurrentIndex(at);
}

int TQBEForm::GetRowLimit() const
{
    bool ok = false;
    const int rows = cbTopRow->currentText().trimmed().toInt(&ok);
    // Empty or non-numeric text gives 500; "0" is returned as 0.
    return ok ? rows : 500;
}

void TQBEForm::DoCreate()
{
    TfrmQvDialog::DoCreate();
    // Unlike the other dialogs of a window, this one keeps its own title.
    SetCaption(QStringLiteral("设置查询条件"));
}

void TQBEForm::FormKeyDown(int& key, Qt::KeyboardModifiers modifiers)
{
    // Enter belongs to the general grid and its editors: it moves between cells and adds rows.
    QWidget* focus = QApplication::focusWidget();
    // Returning without calling the base leaves Enter to eventFilter, which moves between cells
    // and adds rows.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && focus && (focus == sg1 || sg1->isAncestorOf(focus)))
        return;
    TfrmQvDialog::FormKeyDown(key, modifiers);
}

void TQBEForm::DoShow()
{
    TfrmQvDialog::DoShow();
    // Only on the first show: open the general page and give Memo1 ten more pixels when there is
    // no row-limit bar or no body dataset.
    if (!activated_) {
        activated_ = true;
        PageControl1->setCurrentIndex(0);
        if (Panel2->isHidden() || !body_)
            Memo1->setMinimumHeight(Memo1->minimumHeight() + 10);
    }
    // Each show with a body option starts with the body tab hidden and unchecked; if it was
    // checked, unchecking fires chkBodyClick, which selects page 1.
    if (!chkBody->isHidden()) {
        PageControl1->setTabVisible(2, false);
        if (PageControl1->currentIndex() == 2)
            PageControl1->setCurrentIndex(1);
        chkBody->setChecked(false);
    }
    // Default button follows the page shown, as in buildForm's currentChanged handler.
    BBOK->setDefault(PageControl1->currentIndex() == 0);
}

QList<TQBERow> TQBEForm::GridRows() const
{
    QList<TQBERow> rows;
    auto cell = [this](int row, int column) {
        const QTableWidgetItem* item = sg1->item(row, column);
        // Missing cells read as empty text, so every grid row yields one TQBERow.
        return item ? item->text() : QString();
    };
    for (int row = 0; row < sg1->rowCount(); ++row)
        rows << TQBERow{cell(row, colField), cell(row, colOperator), cell(row, colValue), cell(row, colLogic)};
    return rows;
}

QString TQBEForm::buildCondition(QString& order) const
{
    // Order stays empty for the general page; ShowQuery then falls back to the head keys.
    order.clear();
    if (PageControl1->currentIndex() == 0)
        return qbe::GeneralCondition(records_, GridRows(), operatorLines_, dates());
    QList<qbe::TQBESortItem> sort;
    for (int i = 0; i < ListBox2->count(); ++i)
        sort << qbe::TQBESortItem{ListBox2->item(i)->data(Qt::UserRole).toString(),
                                  ListBox2->item(i)->checkState() == Qt::Checked};
    order = qbe::OrderList(sort, headTable_, headSelect_);
    if (!chkBody->isChecked())
        return Memo1->toPlainText();
    qbe::TQBEBodyFilter filter{headTable_, bodyTable_, headKeys_,
                               bodyKeys_,  bodyJoins_, Brokers ? Brokers->Database : QString()};
    return qbe::CombinedCondition(Memo1->toPlainText().trimmed(), Memo2->toPlainText(), filter);
}

bool TQBEForm::ShowQuery(QString& condition, QString& order)
{
    // Anything but OK, including Escape and Cancel, leaves condition and order untouched.
    if (ShowModal() != dialogs::mrOk)
        return false;
    QString built;
    condition = VarToStr(QvConverter->ConvertUiToText(buildCondition(built)));
    // A blank sort order falls back to the head key list.
    order = built.trimmed().isEmpty() ? headKeys_ : built;
    return true;
}

bool TQBEForm::GetCondition(QString& condition, QString& order)
{
    // Builds from the current state without showing the dialog and leaves order as buildCondition
    // sets it; it always returns true.
    condition = VarToStr(QvConverter->ConvertUiToText(buildCondition(order)));
    return true;
}

const TRecordInfo* TQBEForm::recordOfRow(int row) const
{
    const QTableWidgetItem* item = sg1->item(row, colField);
    // A row with no field item, or a caption not in records_, has no record.
    return item ? records_.FindByCaption(item->text().trimmed()) : nullptr;
}

void TQBEForm::gridCellSelected(int row, int column)
{
    Q_UNUSED(column);
    // No row is current, for example after the last row was removed.
    if (row < 0)
        return;
    sg1->blockSignals(true);
    // Creates the cell if missing and fills it only when blank, so chosen operators and logic
    // words are kept.
    auto fill = [this, row](int col, const QString& text) {
        QTableWidgetItem* item = sg1->item(row, col);
        if (!item)
            sg1->setItem(row, col, item = new QTableWidgetItem);
        if (item->text().trimmed().isEmpty())
            item->setText(text);
    };
    fill(colOperator, qbe::OperatorLabels(operatorLines_).value(0));
    fill(colLogic, logicWords_.value(0));
    sg1->blockSignals(false);
}

void TQBEForm::gridFieldChosen(int row)
{
    const QTableWidgetItem* item = sg1->item(row, colField);
    const QString chosen = item ? item->text() : QString();
    // Choosing the same caption as last time keeps a non-empty value; lastCaption_ is shared by
    // all rows, so the check compares with the last field chosen anywhere in the grid.
    if (chosen == lastCaption_ && sg1->item(row, colValue) && !sg1->item(row, colValue)->text().isEmpty())
        return;
    lastCaption_ = chosen;
    const TRecordInfo* info = recordOfRow(row);
    sg1->blockSignals(true);
    QTableWidgetItem* value = sg1->item(row, colValue);
    if (!value)
        sg1->setItem(row, colValue, value = new QTableWidgetItem);
    // A check-box field starts at N, any other field at an empty value.
    value->setText(info && info->CheckBox ? QStringLiteral("N") : QString());
    sg1->blockSignals(false);
}

void TQBEForm::gridValueLeft(int row)
{
    const TRecordInfo* info = recordOfRow(row);
    QTableWidgetItem* item = sg1->item(row, colValue);
    // Rows without a known field or without a value are left alone.
    if (!info || !item || item->text().trimmed().isEmpty())
        return;
    const QString text = item->text().trimmed();
    // An untouched masked value is only its separators.
    if (!info->EditMask.isEmpty() && qbe::HoldsOnlyLiterals(text)) {
        // The blocker lasts only for this branch; the later clears emit cellChanged, which the
        // handler ignores for the value column.
        const QSignalBlocker blocker(sg1);
        item->setText(QString());
        return;
    }
    // A numeric value that NormalNumber rejects is cleared silently, while text holding a comma is
    // kept as typed.
    if (qbe::IsNumberType(info->DataType) && info->ValueList.isEmpty() && qbe::NormalNumber(text).isEmpty() &&
        !text.contains(QLatin1Char(','))) {
        item->setText(QString());
    } else if (info->Mask == TRecordInfo::MaskKind::Date && !IsValidDateText(qbe::DateText(text, dates()))) {
        showError(6);
        item->setText(QString());
    } else if (info->Mask == TRecordInfo::MaskKind::YearMonth) {
        // Characters 4 and 5 of the converted text are taken as the month: "202313" gives 13 and
        // shows message 7; text that does not parse gives 0 and also fails.
        const int month = qbe::YearMonthText(text, dates()).mid(4, 2).toInt();
        if (month < 1 || month > 12) {
            showError(7);
            item->setText(QString());
        }
    }
}

bool TQBEForm::deleteEmptyRows()
{
    bool deleted = false;
    // Runs from the bottom so removals do not shift rows still to visit, and always leaves at
    // least one row.
    for (int row = sg1->rowCount() - 1; row >= 0 && sg1->rowCount() > 1; --row) {
        const QTableWidgetItem* item = sg1->item(row, colField);
        if (!item || item->text().trimmed().isEmpty()) {
            sg1->removeRow(row);
            deleted = true;
        }
    }
    return deleted;
}

bool TQBEForm::canAddRow() const
{
    // No queryable fields means no new rows.
    if (records_.Count() == 0)
        return false;
    const QList<TQBERow> rows = GridRows();
    for (const TQBERow& row : rows)
        if (row.Field.trimmed().isEmpty())
            return false;
    // A lone row also needs an operator and a logic word before another row may follow.
    if (rows.size() == 1 && (rows.first().Operator.trimmed().isEmpty() || rows.first().Logic.trimmed().isEmpty()))
        return false;
    return true;
}

void TQBEForm::addRow(int at)
{
    // The previous blocking state is restored, so a caller that already blocked signals, such as
    // SetHeadSource, stays blocked.
    const bool blocked = sg1->blockSignals(true);
    sg1->insertRow(at);
    sg1->setItem(at, colField, new QTableWidgetItem);
    sg1->setItem(at, colOperator, new QTableWidgetItem(qbe::OperatorLabels(operatorLines_).value(0)));
    sg1->setItem(at, colValue, new QTableWidgetItem);
    sg1->setItem(at, colLogic, new QTableWidgetItem(logicWords_.value(0)));
    sg1->blockSignals(blocked);
}

bool TQBEForm::eventFilter(QObject* watched, QEvent* event)
{
    // The form sees events before its grid exists.
    if (!sg1)
        return TfrmQvDialog::eventFilter(watched, event);
    // Hover over either sort list shows or hides the hint, then the event goes on to the base
    // filter.
    for (QListWidget* list : {ListBox1, ListBox2}) {
        if (!list || watched != list->viewport())
            continue;
        if (event->type() == QEvent::MouseMove)
            sortListHover(list, static_cast<QMouseEvent*>(event)->position().toPoint());
        else if (event->type() == QEvent::Leave)
            freeHint();
        return TfrmQvDialog::eventFilter(watched, event);
    }
    // A click or wheel turn in the grid first removes rows with no field, then is handled
    // normally.
    if (watched == sg1->viewport() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)) {
        deleteEmptyRows();
        return TfrmQvDialog::eventFilter(watched, event);
    }
    if (watched != sg1 || event->type() != QEvent::KeyPress)
        return TfrmQvDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int row = sg1->currentRow();
    const int column = sg1->currentColumn();
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        // If empty rows were removed the key is swallowed, so the cursor does not also move.
        if (deleteEmptyRows())
            return true;
        // Down on the last row adds a row when canAddRow allows it; the key is swallowed either
        // way.
        if (key->key() == Qt::Key_Down && row == sg1->rowCount() - 1) {
            if (canAddRow()) {
                addRow(sg1->rowCount());
                sg1->setCurrentCell(sg1->rowCount() - 1, colField);
            }
            return true;
        }
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter walks right to the logic column, then adds a row on the last row, otherwise goes
        // to the next row's field, wrapping to the first row.
        if (column < colLogic) {
            sg1->setCurrentCell(row, column + 1);
        } else if (row == sg1->rowCount() - 1 && canAddRow()) {
            addRow(sg1->rowCount());
            sg1->setCurrentCell(sg1->rowCount() - 1, colField);
        } else {
            sg1->setCurrentCell(row + 1 < sg1->rowCount() ? row + 1 : 0, colField);
        }
        return true;
    case Qt::Key_Insert:
        if (canAddRow()) {
            // Insert puts a new row above the current one, or at the top when no row is current.
            addRow(qMax(row, 0));
            sg1->setCurrentCell(qMax(row, 0), colField);
        }
        return true;
    case Qt::Key_Delete:
        // Only Ctrl+Delete removes rows; plain Delete goes to the grid.
        if (!(key->modifiers() & Qt::ControlModifier))
            return false;
        // The last remaining row is cleared instead of removed.
        if (sg1->rowCount() > 1) {
            sg1->removeRow(row);
        } else {
            for (int c = 0; c < sg1->columnCount(); ++c)
                if (QTableWidgetItem* item = sg1->item(0, c))
                    item->setText(QString());
        }
        return true;
    // Escape in the grid cancels the whole dialog.
    case Qt::Key_Escape: SetModalResult(dialogs::mrCancel); return true;
    default: return false;
    }
}

void TQBEForm::commitGrid()
{
    // The editor hands its text to the grid when it loses the focus.
    QWidget* focus = QApplication::focusWidget();
    // Moving the focus to the grid makes the open cell editor hand over its text.
    if (focus && focus != sg1 && sg1->isAncestorOf(focus))
        sg1->setFocus(Qt::OtherFocusReason);
}

void TQBEForm::prepareValueEditor(bool body)
{
    QComboBox* box = body ? cboField2 : cboField;
    QComboBox* value = body ? cboValue2 : cboValue;
    QCheckBox* check = body ? ckbValue2 : ckbValue;
    const FieldItems& items = body ? bodyFields_ : headFields_;
    ClientDataSet* dataSet = body ? body_ : head_;
    const int index = box->currentIndex();
    // The editor is reset first, so fields without a type, mask or list get a plain free-text box.
    value->clear();
    value->lineEdit()->setValidator(nullptr);
    value->lineEdit()->setInputMask(QString());
    value->setEditText(QString());
    value->show();
    check->hide();
    // An index outside the field list, or no dataset, leaves that plain box.
    if (index < 0 || index >= items.names.size() || !dataSet)
        return;
    const QString name = items.names.at(index);
    if (qbe::IsPlainNumberType(items.types.at(index)))
        value->lineEdit()->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*\\.?[0-9]*")), value));
    // Dates, years and months are typed in the company's own form.
    if (const Field* field = dataSet->FindField(name))
        value->lineEdit()->setInputMask(qbe::InputMask(field->EditMask()));
    const dataset::ControlTypeEntry control = dataset::FindControlType(dataSet->ControlType(), name);
    // Check-box fields use the check box, which stores the control's checked and unchecked values
    // for valueText.
    if (control.kind == dataset::ControlTypeEntry::Kind::CheckBox) {
        value->hide();
        check->show();
        check->setProperty("checkedValue", control.checked);
        check->setProperty("uncheckedValue", control.unchecked);
        return;
    }
    const QStringList lines = ownerValueList(name);
    for (const QString& line : lines)
        value->addItem(line.section(QLatin1Char('\t'), 0, 0), line.section(QLatin1Char('\t'), 1, 1));
    if (!lines.isEmpty())
        value->setCurrentIndex(-1);
}

QStringList TQBEForm::ownerValueList(const QString& fieldName) const
{
    TfrmRadical* owner = OwnerForm();
    if (!owner)
        return {};
    for (TQvDBComboBox* combo : owner->findChildren<TQvDBComboBox*>())
        if (combo->DataField().compare(fieldName, Qt::CaseInsensitive) == 0 && !combo->MappedItems().isEmpty())
            return combo->MappedItems();
    return {};
}

QString TQBEForm::valueText(bool body) const
{
    QComboBox* value = body ? cboValue2 : cboValue;
    QCheckBox* check = body ? ckbValue2 : ckbValue;
    // A shown check box yields the stored checked or unchecked value.
    if (!check->isHidden())
        return (check->isChecked() ? check->property("checkedValue") : check->property("uncheckedValue")).toString();
    // A masked box holding only its literals counts as empty.
    if (!value->lineEdit()->inputMask().isEmpty() && qbe::HoldsOnlyLiterals(value->currentText()))
        return QString();
    const int at = value->findText(value->currentText());
    // A picked list label yields its stored value: with line "Open\tO", choosing "Open" gives "O";
    // text with no matching item is used as typed.
    if (at >= 0 && !value->itemData(at).toString().isEmpty())
        return value->itemData(at).toString();
    return value->currentText();
}

void TQBEForm::assign(bool body)
{
    QComboBox* box = body ? cboField2 : cboField;
    QComboBox* op = body ? CbOperator2 : CbOperator;
    QComboBox* value = body ? cboValue2 : cboValue;
    QPlainTextEdit* memo = body ? Memo2 : Memo1;
    QGroupBox* logic = body ? rgLogic2 : rgLogic;
    const bool orLogic = body ? rbOr2->isChecked() : rbOr->isChecked();
    const FieldItems& items = body ? bodyFields_ : headFields_;
    const int index = box->currentIndex();
    QString text = valueText(body);
    // An empty value or no chosen field shows message 0 and returns the focus to the value box.
    if (text.isEmpty() || index < 0 || index >= items.names.size()) {
        showError(0);
        value->setFocus(Qt::OtherFocusReason);
        return;
    }
    ClientDataSet* dataSet = body ? body_ : head_;
    if (Field* field = dataSet ? dataSet->FindField(items.names.at(index)) : nullptr) {
        // Dates, years and months are typed as the company shows them and compared as stored.
        QString stored;
        // The value is converted to stored form by the field's mask kind; an empty conversion
        // keeps the typed text.
        switch (maskKindOf(field->EditMask(), DateEditMask(DateKind, DateSeparator), DateSeparator)) {
        case TRecordInfo::MaskKind::Date: stored = qbe::DateText(text, dates()); break;
        case TRecordInfo::MaskKind::YearMonth: stored = qbe::YearMonthText(text, dates()); break;
        case TRecordInfo::MaskKind::None: break;
        }
        if (!stored.isEmpty())
            text = stored;
    }
    // The token is the part after the tab in the field line: the select-list expression or the
    // field name from fieldItems.
    const qbe::TQBEFieldChoice choice{items.names.at(index), items.items.at(index).section(QLatin1Char('\t'), 1, 1),
                                      items.types.at(index)};
    const QString term = qbe::AdvancedTerm(choice, op->currentIndex(), text, body ? bodyTable_ : headTable_,
                                           body ? bodySelect_ : headSelect_);
    // AdvancedTerm returning nothing is reported like a missing value.
    if (term.isEmpty()) {
        showError(0);
        value->setFocus(Qt::OtherFocusReason);
        return;
    }
    // first tells MemoLine whether the memo already holds a term.
    const bool first = memo->toPlainText().trimmed().isEmpty();
    memo->appendPlainText(qbe::MemoLine(first, orLogic ? QStringLiteral("OR") : QStringLiteral("AND"), term));
    // With one term in the memo, the AND/OR choice now applies to the next one.
    logic->setEnabled(true);
}

void TQBEForm::BbAssignClick()
{
    assign(false);
}

void TQBEForm::BbAssign2Click()
{
    assign(true);
}

void TQBEForm::BBClearClick()
{
    Memo1->clear();
    rgLogic->setEnabled(false);
}

void TQBEForm::BBClear2Click()
{
    Memo2->clear();
    rgLogic2->setEnabled(false);
}

void TQBEForm::SpeedButton1Click()
{
    QListWidgetItem* chosen = ListBox1->currentItem();
    if (!chosen)
        return;
    // Shows the caption and keeps the whole field line, which sortListHover and OrderList read;
    // the check box marks descending order.
    auto* item = new QListWidgetItem(chosen->text().section(QLatin1Char('\t'), 0, 0).trimmed(), ListBox2);
    item->setData(Qt::UserRole, chosen->text());
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    item->setCheckState(Qt::Unchecked);
}

void TQBEForm::SpeedButton2Click()
{
    // With no current row, takeItem returns null and nothing is deleted.
    delete ListBox2->takeItem(ListBox2->currentRow());
}

void TQBEForm::chkBodyClick()
{
    // The body tab shows only while checked, and the view moves to it or back to the advanced
    // page.
    PageControl1->setTabVisible(2, chkBody->isChecked());
    PageControl1->setCurrentIndex(chkBody->isChecked() ? 2 : 1);
}

bool TQBEForm::showError(int line, const QString& detail)
{
    // Message line plus optional detail; it returns false so callers can report and fail in one
    // step.
    QString text = MessageLine(line);
    if (!detail.isEmpty())
        text += detail;
    QvConverter->ShowMessageDialog(text, dialogs::MessageKind::Error, {dialogs::mrOk});
    return false;
}

// Schemes live on the server per user and program.
Variant TQBEForm::schemeCall(const QString& method, const Variant& first, const Variant& second)
{
    TfrmRadical* owner = OwnerForm();
    // loadSchemes, btnInsertClick and RenameScheme catch this; btnDeleteClick lets it propagate.
    if (!owner || !owner->DataModule)
        throw std::runtime_error("no data module");
    // The server takes wide strings.
    QVariantList args{VariantToWide(first, 936)};
    if (second.isValid())
        args << VariantToWide(second, 936);
    return OleCall(owner->DataModule->AppServer, method, args);
}

void TQBEForm::loadSchemes()
{
    // Raised while clearing so itemChanged does not reach RenameScheme.
    renaming_ = true;
    lstCondition->clear();
    renaming_ = false;
    TfrmRadical* owner = OwnerForm();
    if (!owner || !owner->DataModule || !Brokers)
        return;
    ClientDataSet* saved = owner->DataModule->cdsSaveCondition;
    try {
        // Asks the server to prepare this user's and program's schemes, then reopens
        // cdsSaveCondition to read them; any failure leaves the list empty.
        schemeCall(QStringLiteral("LoadTable"), VarArrayOf({Brokers->UserID, Brokers->ProgramID}));
        saved->Close();
        saved->Open();
    } catch (const std::exception&) {
        return;
    }
    renaming_ = true;
    for (saved->First(); !saved->Eof(); saved->Next()) {
        QString name = saved->FieldByName(QStringLiteral("NCONDITION"))->AsString().trimmed();
        if (translated_)
            name = VarToStr(QvConverter->ConvertTextToUi(name));
        auto* item = new QListWidgetItem(name, lstCondition);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        // UserRole keeps the name as loaded, so RenameScheme can send and restore the old name
        // after an in-place edit.
        item->setData(Qt::UserRole, name);
        item->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
        // btnInsertClick stores a yyyyMMddhhmmsszzz timestamp, so the first eight characters are
        // the date.
        const QString saved8 = saved->FieldByName(QStringLiteral("CREATE_DATE"))->AsString().left(8);
        item->setData(TSchemeDetailModel::DateRole,
                      FormatDateByKind(DateFromText(saved8), DateKind, dates().Separator));
    }
    renaming_ = false;
}

void TQBEForm::schemesChanged()
{
    loadSchemes();
    // The owner is notified after the list has been reloaded.
    if (OnSchemesChanged)
        OnSchemesChanged();
}

QString TQBEForm::schemeText() const
{
    // Captures every page, whichever one is current, so a scheme restores the grid, memos, sort
    // list and body option together.
    qbe::TQBEScheme scheme;
    scheme.Page = PageControl1->currentIndex();
    scheme.RowLimit = cbTopRow->currentText();
    scheme.Rows = GridRows();
    scheme.HeadCondition = Memo1->toPlainText();
    for (int i = 0; i < ListBox2->count(); ++i)
        scheme.Sort << qbe::TQBESortItem{ListBox2->item(i)->data(Qt::UserRole).toString(),
                                         ListBox2->item(i)->checkState() == Qt::Checked};
    scheme.BodyOn = chkBody->isChecked();
    scheme.BodyCondition = Memo2->toPlainText();
    return qbe::SchemeText(scheme);
}

void TQBEForm::btnInsertClick()
{
    // An open grid editor must commit before schemeText reads the grid.
    commitGrid();
    lstCondition->setFocus(Qt::OtherFocusReason);
    const QStringList answer = TfrmDocuCondition::AskName(this);
    const QString name = answer.value(0).trimmed();
    // AskName returns the name and a replace flag; fewer than two entries means it was cancelled.
    if (answer.size() < 2)
        return;
    bool replace = answer.value(1) == QLatin1String("1");
    if (name.isEmpty()) {
        QString text;
        GetResText(QStringLiteral("TQBEForm"), QStringLiteral("sProjNameEmpty"), text, true,
                   QStringLiteral("方案名不可空白!"));
        QvConverter->ShowMessageDialog(text, dialogs::MessageKind::Error, {dialogs::mrOk});
        return;
    }
    // Reusing a shown name needs confirmation and then always replaces the existing scheme.
    for (int i = 0; i < lstCondition->count(); ++i) {
        if (lstCondition->item(i)->text() != name)
            continue;
        QString text;
        GetResText(QStringLiteral("TQBEForm"), QStringLiteral("sReplaceProj"), text, true,
                   QStringLiteral("此方案名已存在！是否将原来的方案替换为此方案?"));
        if (QvConverter->ShowMessageDialog(text, dialogs::MessageKind::Confirmation,
                                           {dialogs::mrOk, dialogs::mrCancel}) != dialogs::mrOk)
            return;
        replace = true;
    }
    try {
        // The server returns an error text, empty on success; a failure to call is reported
        // through message 1 as well.
        const QString error = VarToStr(VariantToWide(
            schemeCall(QStringLiteral("InsertConTable"),
                       VarArrayOf({QvConverter->ConvertUiToData(name), Brokers->UserID,
                                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")),
                                   Brokers->ProgramID, QvConverter->ConvertUiToData(schemeText()),
                                   PageControl1->currentIndex(), replace ? 1 : 0})),
            936));
        if (!error.isEmpty()) {
            showError(1, error);
            return;
        }
    } catch (const std::exception& e) {
        showError(1, QString::fromUtf8(e.what()));
        return;
    }
    schemesChanged();
}

void TQBEForm::LoadScheme(int page, const QString& text)
{
    const qbe::TQBEScheme scheme = qbe::ParseScheme(VarToStr(QvConverter->ConvertDataToUi(text)), page);
    // Page 2 opens only when the body tab is visible, otherwise the page is capped at 1: a page-2
    // scheme without the body option opens on the advanced page.
    PageControl1->setCurrentIndex(page == 2 && PageControl1->isTabVisible(2) ? 2 : qMin(page, 1));
    if (!scheme.RowLimit.isEmpty())
        cbTopRow->setEditText(scheme.RowLimit);
    // A general-page scheme rebuilds only the grid and returns, leaving memos and the sort list as
    // they are.
    if (page == 0) {
        sg1->blockSignals(true);
        sg1->setRowCount(0);
        for (const TQBERow& row : scheme.Rows) {
            const int at = sg1->rowCount();
            sg1->insertRow(at);
            sg1->setItem(at, colField, new QTableWidgetItem(row.Field));
            sg1->setItem(at, colOperator, new QTableWidgetItem(row.Operator));
            // Blank values become empty so masked values do not arrive as spaces.
            sg1->setItem(at, colValue, new QTableWidgetItem(row.Value.trimmed().isEmpty() ? QString() : row.Value));
            sg1->setItem(at, colLogic, new QTableWidgetItem(row.Logic));
        }
        if (sg1->rowCount() == 0)
            addRow(0);
        sg1->blockSignals(false);
        return;
    }
    ListBox2->clear();
    Memo1->setPlainText(scheme.HeadCondition);
    rgLogic->setEnabled(!scheme.HeadCondition.trimmed().isEmpty());
    for (const qbe::TQBESortItem& sort : scheme.Sort) {
        auto* item = new QListWidgetItem(sort.Line.section(QLatin1Char('\t'), 0, 0).trimmed(), ListBox2);
        item->setData(Qt::UserRole, sort.Line);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
        item->setCheckState(sort.Descending ? Qt::Checked : Qt::Unchecked);
    }
    // The body option is restored only when this form offers it; a change fires chkBodyClick,
    // which switches pages, so page 2 is reselected below.
    chkBody->setChecked(scheme.BodyOn && !chkBody->isHidden());
    PageControl1->setTabVisible(2, chkBody->isChecked());
    Memo2->setPlainText(scheme.BodyCondition);
    rgLogic2->setEnabled(!scheme.BodyCondition.trimmed().isEmpty());
    if (page == 2 && chkBody->isChecked())
        PageControl1->setCurrentIndex(2);
}

void TQBEForm::btnOpenClick()
{
    QListWidgetItem* item = lstCondition->currentItem();
    TfrmRadical* owner = OwnerForm();
    if (!item || !owner || !owner->DataModule)
        return;
    ClientDataSet* saved = owner->DataModule->cdsSaveCondition;
    // The shown name is converted back to data text to match the loaded rows.
    const QString name = VarToStr(QvConverter->ConvertUiToData(item->text()));
    // Searches the rows already loaded by loadSchemes for this name, user and program; none found
    // shows message 4.
    for (saved->First(); !saved->Eof(); saved->Next()) {
        if (saved->FieldByName(QStringLiteral("NCONDITION"))->AsString().trimmed() != name ||
            saved->FieldByName(QStringLiteral("CREATOR"))->AsString().trimmed() != Brokers->UserID ||
            saved->FieldByName(QStringLiteral("PROGRAMME"))->AsString().trimmed() != Brokers->ProgramID)
            continue;
        // ActivePage decides which part of the scheme text is loaded.
        LoadScheme(saved->FieldByName(QStringLiteral("ActivePage"))->AsInteger(),
                   saved->FieldByName(QStringLiteral("VCONDITION"))->AsString());
        return;
    }
    showError(4);
}

void TQBEForm::btnDeleteClick()
{
    QListWidgetItem* item = lstCondition->currentItem();
    if (!item)
        return;
    if (QvConverter->ShowMessageDialog(MessageLine(5) + item->text(), dialogs::MessageKind::Confirmation,
                                       {dialogs::mrYes, dialogs::mrNo}) != dialogs::mrYes)
        return;
    const QString error = VarToStr(VariantToWide(
        schemeCall(QStringLiteral("DeleteConTable"),
                   VarArrayOf({QvConverter->ConvertUiToData(item->text()), Brokers->UserID, Brokers->ProgramID})),
        936));
    // A server error leaves this method as an exception, and the list is reloaded only on success.
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    schemesChanged();
}

void TQBEForm::ToolButton1Click()
{
    // Wraps to 0 after vsReport; SetViewStyle's qBound keeps the result within vsIcon..vsReport.
    SetViewStyle((viewStyle_ + 1) % (vsReport + 1));
}

void TQBEForm::SetViewStyle(int style)
{
    // Out-of-range styles are clamped to the nearest end.
    viewStyle_ = qBound(int(vsIcon), style, int(vsReport));
    if (viewStyle_ == vsReport) {
        // The report style is the detail tree; the other styles use the list widget.
        schemeViews_->setCurrentWidget(lstDetail);
        return;
    }
    // Large icons stand in rows with their names below; small icons in rows; the list runs down in columns.
    const int size = viewStyle_ == vsIcon ? 32 : 16;
    lstCondition->setViewMode(viewStyle_ == vsIcon ? QListView::IconMode : QListView::ListMode);
    lstCondition->setFlow(viewStyle_ == vsList ? QListView::TopToBottom : QListView::LeftToRight);
    lstCondition->setWrapping(true);
    lstCondition->setIconSize(QSize(size, size));
    lstCondition->setMovement(QListView::Static);
    schemeViews_->setCurrentWidget(lstCondition);
}

void TQBEForm::sortListHover(QListWidget* list, const QPoint& at)
{
    QListWidgetItem* item = list->itemAt(at);
    // The whole line where the item shows only its caption.
    QString text = item ? item->data(Qt::UserRole).toString() : QString();
    if (item && text.isEmpty())
        text = item->text();
    // Tabs become spaces so the hint shows one readable line.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QRect rect = item ? list->visualItemRect(item) : QRect();
    // The hint shows only when the line is wider than the viewport less 8 pixels, or is removed
    // when the pointer is not over an item.
    if (text.isEmpty() || list->fontMetrics().horizontalAdvance(text) + 8 <= list->viewport()->width()) {
        freeHint();
        return;
    }
    if (!hint_) {
        // Made once as a tool-tip window owned by the form; freeHint deletes it and the next hover
        // makes it again.
        hint_ = new QLabel(this, Qt::ToolTip);
        hint_->setObjectName(QStringLiteral("SortHint"));
        hint_->setStyleSheet(QStringLiteral("QLabel { background: #FFFFDD; color: black; border: 1px solid gray; "
                                            "padding: 0 2px; }"));
    }
    hint_->setText(text);
    hint_->adjustSize();
    // Placed over the item's top-left corner in screen coordinates.
    hint_->move(list->viewport()->mapToGlobal(rect.topLeft()));
    hint_->show();
}

void TQBEForm::freeHint()
{
    delete hint_;
    hint_ = nullptr;
}

void TQBEForm::hideEvent(QHideEvent* event)
{
    // The hint is a separate window, so it is removed when the dialog hides.
    freeHint();
    TfrmQvDialog::hideEvent(event);
}

void TQBEForm::RenameScheme(int row, const QString& newName)
{
    QListWidgetItem* item = lstCondition->item(row);
    if (!item)
        return;
    // The name before the in-place edit; loadSchemes keeps it in UserRole.
    const QString oldName = item->data(Qt::UserRole).toString();
    const QString name = newName.trimmed();
    // Puts the old text back under renaming_ so this does not start another rename, then shows the
    // message.
    auto reject = [&](int line, const QString& detail = QString()) {
        renaming_ = true;
        item->setText(oldName);
        renaming_ = false;
        showError(line, detail);
    };
    // An edit that trims back to the old name does nothing.
    if (name == oldName)
        return;
    if (name.isEmpty())
        return reject(8);
    // Names longer than 20 characters are refused with message 9.
    if (name.size() > 20)
        return reject(9);
    // A name already used by another scheme is refused with message 10.
    for (int i = 0; i < lstCondition->count(); ++i)
        if (i != row && lstCondition->item(i)->text() == name)
            return reject(10);
    QString error;
    try {
        // The old and new names each go with the user and program; a returned text or a failed
        // call rejects the rename with message 11.
        error = VarToStr(VariantToWide(
            schemeCall(QStringLiteral("ChangeConName"),
                       VarArrayOf({QvConverter->ConvertUiToData(oldName), Brokers->UserID, Brokers->ProgramID}),
                       VarArrayOf({QvConverter->ConvertUiToData(name), Brokers->UserID, Brokers->ProgramID})),
            936));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty())
        return reject(11, error);
    renaming_ = true;
    item->setText(name);
    item->setData(Qt::UserRole, name);
    renaming_ = false;
    // The list is reloaded after the server has accepted the new name.
    loadSchemes();
    if (OnSchemeRenamed)
        OnSchemeRenamed(oldName, name);
}

void InstallQueryByExample()
{
    // From now on, the query factory creates this form for each owner window.
    QueryByExampleFactory() = [](QWidget* owner) -> TQueryByExample* { return CreateForm<TQBEForm>(owner); };
}

} // namespace qrv
