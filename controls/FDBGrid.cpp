/*
 * Implements the striped data grid. A DataSetTableModel feeds the QTableView, and a StripesPainter
 * placed first in the model's painter chain colours the rows from the TFDBGridColors object.
 * paintEvent continues those stripes below the last row. A private delegate draws and toggles
 * check-box cells, and a left click under the rows appends a record. Each grid also publishes
 * GridColors and a Columns collection (caption, width and field name per column) through the
 * property registry. SetDataSource and every model reset run attachStripes before refitting the
 * column widths, so the painter always belongs to the model's current data set.
 */
#include "controls/FDBGrid.h"

#include "controls/ControlErrors.h"
#include "controls/GlyphLibrary.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/ForcedAssignment.h"
#include "platform/widgets/ControlTypeDelegate.h"
#include "platform/widgets/DataSetSelectionSync.h"
#include "platform/widgets/DataSetTableModel.h"
#include "platform/widgets/PropertyRegistry.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

namespace qrv {

using dataset::ClientDataSet;
using dataset::ControlTypeEntry;
using dataset::DataSetState;

namespace {

// Check-box cells show the grid's two bitmaps, centred; a click anywhere in the cell toggles it.
class GridDelegate final : public ControlTypeDelegate {
public:
    using ControlTypeDelegate::ControlTypeDelegate;

    // A cell counts as a check box only when the view's model is a DataSetTableModel and that
    // column's control type says so.
    static bool isCheckBox(const QModelIndex& index)
    {
        const auto* model = qobject_cast<const DataSetTableModel*>(index.model());
        return model && model->ControlTypeAt(index.column()).kind == ControlTypeEntry::Kind::CheckBox;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& given, const QModelIndex& index) const override
    {
        // Only the current cell is highlighted; the rest of the current row shows the focus colour.
        QStyleOptionViewItem option(given);
        // Clearing the selected state is what confines the highlight to the current cell.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
            view && index != view->currentIndex())
            option.state &= ~QStyle::State_Selected;
        if (!isCheckBox(index)) {
            ControlTypeDelegate::paint(painter, option, index);
            return;
        }
        const QVariant background = index.data(Qt::BackgroundRole);
        const QRect r = option.rect;
        // A selected cell takes the highlight, then the model's background role, then the palette
        // base.
        painter->fillRect(r, option.state & QStyle::State_Selected ? option.palette.highlight()
                             : background.isValid()                ? QBrush(background.value<QColor>())
                                                                   : option.palette.base());
        const QPixmap bmp = CheckBoxBitmap(index.data(Qt::CheckStateRole).toInt() == Qt::Checked);
        // Example: an 80 by 20 cell and the 13 by 13 bitmap give an offset of 33 + 2 = 35 to the
        // right and 3 + 1 = 4 down.
        painter->drawPixmap(r.left() + (r.width() - bmp.width()) / 2 + 2, r.top() + (r.height() - bmp.height()) / 2 + 1,
                            bmp);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (!isCheckBox(index))
            return ControlTypeDelegate::editorEvent(event, model, option, index);
        // Only a release inside the cell toggles. A double-click is reported as handled so that it
        // opens no editor on the cell, and every other event is left to the view.
        if (event->type() != QEvent::MouseButtonRelease ||
            !option.rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
            return event->type() == QEvent::MouseButtonDblClick;
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The answer is whether the model took the new state.
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

bool is(const QString& n, const char* name)
{
    return n == QLatin1String(name);
}

// Column n of the grid: its title, width and field.
TPropNode columnNode(TFDBGrid* grid, int column)
{
    // The node keeps only a guarded grid and a column number, and it looks up the field again on
    // each call. A node that outlives its grid or column answers nullopt. Names are lower-cased,
    // so lookups ignore case.
    return [grid = QPointer<TFDBGrid>(grid), column](const QString& name) -> std::optional<TPublishedProp> {
        if (!grid)
            return std::nullopt;
        dataset::Field* f = grid->Model()->FieldAt(column);
        if (!f)
            return std::nullopt;
        const QString n = name.toLower();
        QPointer<dataset::Field> field(f);
        if (is(n, "caption") || is(n, "title"))
            return StringProp([field] { return field ? field->DisplayLabel() : QString(); },
                              [field](const QString& v) {
                                  if (field)
                                      field->SetDisplayLabel(v);
                              });
        if (is(n, "width"))
            return IntProp([grid, column] { return grid ? qint64(grid->columnWidth(column)) : 0; },
                           [grid, column](qint64 v) {
                               if (grid)
                                   grid->setColumnWidth(column, int(v));
                           });
        // The field name is published read-only: it has no setter.
        if (is(n, "fieldname"))
            return StringProp([field] { return field ? field->FieldName() : QString(); }, {});
        return std::nullopt;
    };
}

std::optional<TPublishedProp> gridProp(QObject* o, const QString& n)
{
    auto* grid = static_cast<TFDBGrid*>(o);
    if (is(n, "gridcolors"))
        return ObjectProp([grid] { return static_cast<QObject*>(grid->GridColors()); });
    if (is(n, "columns"))
        return CollectionProp([grid] { return grid->Model()->columnCount(); },
                              [grid](int i) -> std::optional<TPropNode> { return columnNode(grid, i); });
    return std::nullopt;
}

const TPropRegistration gridRegistration(TFDBGrid::staticMetaObject, &gridProp);

} // namespace

// ---- TFDBGridColors ----

TFDBGridColors::TFDBGridColors(QObject* parent) : QObject(parent) {}

void TFDBGridColors::SetOddRecColor(const QColor& c)
{
    odd_ = c;
    emit Changed();
}

void TFDBGridColors::SetEvenRecColor(const QColor& c)
{
    even_ = c;
    emit Changed();
}

void TFDBGridColors::SetFocusRecColor(const QColor& c)
{
    focus_ = c;
    emit Changed();
}

// ---- TFDBGrid ----

TFDBGrid::TFDBGrid(QWidget* parent)
    : QTableView(parent), model_(new DataSetTableModel(this)), colors_(new TFDBGridColors(this))
{
    colors_->setObjectName(QStringLiteral("GridColors"));
    setModel(model_);
    setItemDelegate(new GridDelegate(this));
    new DataSetSelectionSync(this, model_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // Rows are fixed at the font height plus 6, and paintBlank uses this same size, so blank
    // stripes are as high as record rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(colors_, &TFDBGridColors::Changed, this, &TFDBGrid::applyColors);
    // A reset can bring another data set, so the stripe painter is checked before the widths are
    // refitted.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        attachStripes();
        fitColumns();
    });
    connect(model_, &QAbstractItemModel::layoutChanged, this, &TFDBGrid::fitColumns);
    connect(model_, &QAbstractItemModel::headerDataChanged, this, &TFDBGrid::fitColumns);
    connect(model_, &DataSetTableModel::CurrentRowChanged, viewport(), qOverload<>(&QWidget::update));
}

TFDBGrid::~TFDBGrid() = default;

dataset::DataSource* TFDBGrid::DataSource() const
{
    return model_->DataSource();
}

void TFDBGrid::SetDataSource(dataset::DataSource* source)
{
    model_->SetFont(font());
    model_->SetDataSource(source);
    attachStripes();
    fitColumns();
}

void TFDBGrid::attachStripes()
{
    // The painter is rebuilt only when the model's data set differs from the one it was made for.
    if (stripes_ && stripesFor_ == model_->DataSet())
        return;
    // The stripes come first in the colour chain, so that colour conditions added later win.
    std::vector<std::shared_ptr<CellPainter>> later = model_->Painters();
    for (const auto& p : later)
        model_->RemovePainter(p.get());
    // Example: a chain of A, old stripes, B becomes new stripes, A, B. The old stripe painter is
    // dropped, not re-added.
    if (stripes_)
        std::erase(later, stripes_);
    stripesFor_ = model_->DataSet();
    stripes_ = std::make_shared<StripesPainter>(stripesFor_);
    model_->AddPainter(stripes_);
    for (const auto& p : later)
        model_->AddPainter(p);
    // The new painter gets the current colours at once, since otherwise they are copied into it
    // only when a colour changes.
    applyColors();
}

ClientDataSet* TFDBGrid::DataSet() const
{
    return model_->DataSet();
}

void TFDBGrid::SetGrawGridInBlank(bool paint)
{
    blank_ = paint;
    viewport()->update();
}

void TFDBGrid::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    // When editable, a cell opens its editor on a double-click, on the platform edit key or on any
    // typed key. clickBelowRows also treats NoEditTriggers as a bar to appending.
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed);
}

QColor TFDBGrid::RecordColor(int recNo) const
{
    // Example: record 1 and record 3 take the odd colour, and record 2 takes the even one.
    return recNo % 2 != 0 ? colors_->OddRecColor() : colors_->EvenRecColor();
}

QStringList TFDBGrid::FieldNames() const
{
    QStringList names;
    if (const ClientDataSet* ds = DataSet())
        for (const dataset::Field* f : ds->Fields())
            names << f->FieldName();
    return names;
}

QObject* TFDBGrid::FieldByName(const QString& name) const
{
    const ClientDataSet* ds = DataSet();
    return ds ? ds->FindField(name) : nullptr;
}

bool TFDBGrid::IsMemoField(const QObject* field) const
{
    const auto* f = qobject_cast<const dataset::Field*>(field);
    return f && f->DataType() == dataset::FieldType::Memo;
}

bool TFDBGrid::ForceFieldText(const QString& fieldName, const QString& text)
{
    const ClientDataSet* ds = DataSet();
    return dataset::ForcedAssignment::Assign(ds ? ds->FindField(fieldName) : nullptr, text, true);
}

void TFDBGrid::applyColors()
{
    if (stripes_) {
        stripes_->OddRecColor = colors_->OddRecColor();
        stripes_->EvenRecColor = colors_->EvenRecColor();
        stripes_->FocusRecColor = colors_->FocusRecColor();
    }
    viewport()->update();
}

void TFDBGrid::fitColumns()
{
    // The width of each column is the larger of the model's size hint and the title width.
    for (int c = 0; c < model_->columnCount(); ++c) {
        // The field's display width, but never narrower than its title.
        const QSize hint = model_->headerData(c, Qt::Horizontal, Qt::SizeHintRole).toSize();
        const QFontMetrics metrics(horizontalHeader()->font());
        // Example: a 40-pixel title with a header margin of 4 needs 40 + 16 = 56, so a 60-pixel
        // hint gives 60 and a 50-pixel hint gives 56.
        const int title = metrics.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) +
                          4 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader());
        // Without a valid hint, the title width alone is used.
        setColumnWidth(c, qMax(hint.isValid() ? hint.width() : 0, title));
    }
}

void TFDBGrid::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    // The blank stripes are drawn after the table, into the viewport area below the last row, and
    // only while a data set is attached.
    if (blank_ && DataSet())
        paintBlank();
}

void TFDBGrid::paintBlank()
{
    const int rows = model_->rowCount();
    // The top is the bottom edge of the last row in viewport coordinates. With no rows it is 0, so
    // the whole viewport is striped.
    const int top = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0;
    const int height = verticalHeader()->defaultSectionSize();
    // Nothing is painted when the last row lies wholly above the viewport.
    if (rows > 0 && rowViewportPosition(rows - 1) < 0 && top <= 0)
        return;
    const int client = viewport()->height();
    // There is no gap to fill when the rows reach the bottom of the viewport.
    if (top >= client || height <= 0)
        return;
    QPainter p(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor line =
        QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    // The blank rows go on with the stripes where the last record left them.
    bool odd = rows % 2 == 0;
    // Example: a 300-pixel viewport, top 250 and 22-pixel rows give 50 / 22 + 1 = 3 blank rows at
    // y 250, 272 and 294; the last is cut off by the viewport.
    const int blankRows = (client - top) / height + 1;
    // Example: with 3 records the last one is odd, so the flag starts false and the first blank
    // row takes the even colour.
    for (int b = 0; b < blankRows; ++b, odd = !odd) {
        const int y = top + b * height;
        const QColor colour = odd ? colors_->OddRecColor() : colors_->EvenRecColor();
        for (int c = 0; c < model_->columnCount(); ++c) {
            // Hidden columns are skipped so that the blank cells line up under the visible ones.
            if (isColumnHidden(c))
                continue;
            const QRect cell(columnViewportPosition(c), y, columnWidth(c), height);
            p.fillRect(cell, colour);
            // Only the right and bottom edges are drawn, and only when the table shows its grid.
            if (showGrid()) {
                p.setPen(line);
                p.drawLine(cell.topRight(), cell.bottomRight());
                p.drawLine(cell.bottomLeft(), cell.bottomRight());
            }
        }
    }
}

void TFDBGrid::mousePressEvent(QMouseEvent* event)
{
    QTableView::mousePressEvent(event);
    // The base class handles the press first, then a left click is checked for a position under
    // the rows.
    if (event->button() == Qt::LeftButton)
        clickBelowRows(event->position().toPoint());
}

void TFDBGrid::clickBelowRows(const QPoint& pos)
{
    ClientDataSet* ds = DataSet();
    const int column = columnAt(pos.x());
    const int rows = model_->rowCount();
    const int bottom = rows > 0 ? rowViewportPosition(rows - 1) + rowHeight(rows - 1) : 0;
    // Appending needs a data set and a click that lands in a column, strictly below the last row
    // and inside the viewport.
    if (!ds || column < 0 || pos.y() <= bottom || pos.y() >= viewport()->height())
        return;
    // Errors from Cancel or Append become an error box instead of reaching the event loop.
    RunGuarded([&] {
        // An untouched inserted record at Eof is kept, and only the clicked column becomes
        // current. Elsewhere it is cancelled before a new record is appended.
        if (ds->State() == DataSetState::Insert && !ds->Modified()) {
            if (ds->Eof()) {
                setCurrentIndex(model_->index(model_->CurrentRow(), column));
                return;
            }
            ds->Cancel();
        }
        // The data set must be modifiable, the grid not read-only, insertion allowed and editing
        // triggers on.
        if (!ds->CanModify() || readOnly_ || !allowInsert_ || editTriggers() == QAbstractItemView::NoEditTriggers)
            return;
        // The editor of the old current cell is closed before the record changes under it.
        closePersistentEditor(currentIndex());
        if (QWidget* editor = indexWidget(currentIndex()))
            editor->hide();
        ds->Append();
        // The clicked column of the model's current row becomes the current cell.
        setCurrentIndex(model_->index(model_->CurrentRow(), column));
    });
}

} // namespace qrv
