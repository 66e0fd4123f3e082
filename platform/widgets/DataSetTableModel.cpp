/*
 * Shows a dataset, reached through a data link, as a flat Qt table. The nested Link turns each
 * dataset notice into either a full reset or a row-level Qt signal, keeping count_ (rows Qt knows
 * of), columns_ and current_ in step. Whenever a notice does not fit those counts, the model falls
 * back to reset. UpdateScope raises updating_ while signals go out, so Updating() lets MoveToRow,
 * setData and canFetchMore refuse re-entry. Edits from views run through guarded, which turns
 * exceptions into reported messages and a false result.
 */
#include "platform/widgets/DataSetTableModel.h"

#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataLink.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPersistentModelIndex>
#include <QSize>

#include <algorithm>

namespace qrv {

using dataset::ClientDataSet;
using dataset::ControlTypeEntry;
using dataset::DataSetState;
using dataset::Field;

class DataSetTableModel::Link : public dataset::DataLink {
public:
    explicit Link(DataSetTableModel& model) : model_(model) {}

protected:
    // Activation, structure and layout changes can alter columns and rows wholesale, so each
    // rebuilds the model.
    void ActiveChanged() override { model_.reset(); }
    void DataSetChanged() override { model_.reset(); }
    void LayoutChanged() override { model_.reset(); }
    // A scroll only moves the current record while the row counts still match; otherwise rows came
    // or went without a row notice and the model is rebuilt.
    void DataSetScrolled(int) override
    {
        if (model_.inStep())
            model_.followCurrent();
        else
            model_.reset();
    }
    void RecordChanged(Field*) override { model_.recordChanged(); }
    void RowInserted(int row) override { model_.rowInserted(row); }
    void RowRemoved(int row) override { model_.rowRemoved(row); }
    void RowChanged(int row) override { model_.rowChanged(row); }
    void RowsAppended(int first) override { model_.rowsAppended(first); }

private:
    DataSetTableModel& model_;
};

// A counter rather than a flag, so scopes can nest: reset opens one and its followCurrent another,
// taking updating_ to 2 and back to 0.
class DataSetTableModel::UpdateScope {
public:
    explicit UpdateScope(DataSetTableModel& model) : model_(model) { ++model_.updating_; }
    ~UpdateScope() { --model_.updating_; }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    DataSetTableModel& model_;
};

DataSetTableModel::DataSetTableModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this))
{
}

DataSetTableModel::~DataSetTableModel() = default;

dataset::DataSource* DataSetTableModel::DataSource() const
{
    return link_->DataSource();
}

void DataSetTableModel::SetDataSource(dataset::DataSource* source)
{
    link_->SetDataSource(source);
    reset();
}

ClientDataSet* DataSetTableModel::DataSet() const
{
    return link_->Active() ? link_->DataSet() : nullptr;
}

Field* DataSetTableModel::FieldAt(int column) const
{
    // Columns are held by QPointer, so a field deleted since the last reset gives null here, as
    // does an out-of-range column.
    return column >= 0 && column < columns_.size() ? columns_[column].data() : nullptr;
}

int DataSetTableModel::ColumnOf(const Field* field) const
{
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i] == field)
            return i;
    return -1;
}

ControlTypeEntry DataSetTableModel::ControlTypeAt(int column) const
{
    Field* f = FieldAt(column);
    ClientDataSet* ds = DataSet();
    if (!f || !ds)
        return ControlTypeEntry();
    // Looks the field up by name in the dataset's control-type list; without a field or an active
    // dataset an empty entry is returned.
    return dataset::FindControlType(ds->ControlType(), f->FieldName());
}

int DataSetTableModel::CurrentRow() const
{
    return current_;
}

void DataSetTableModel::AddPainter(std::shared_ptr<CellPainter> painter)
{
    if (!painter)
        return;
    painters_.push_back(std::move(painter));
    // Painters affect only colours and fonts, so existing cells are repainted for those roles
    // alone; with no rows or no columns there is no index to signal.
    if (count_ > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(count_ - 1, int(columns_.size()) - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole, Qt::FontRole});
}

void DataSetTableModel::RemovePainter(const CellPainter* painter)
{
    // Drops every entry holding that painter, so a painter added twice goes in one call.
    std::erase_if(painters_, [painter](const auto& p) { return p.get() == painter; });
    if (count_ > 0 && !columns_.isEmpty())
        emit dataChanged(index(0, 0), index(count_ - 1, int(columns_.size()) - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole, Qt::FontRole});
}

// ---- following the dataset ----

bool DataSetTableModel::inStep() const
{
    ClientDataSet* ds = DataSet();
    // In step means Qt knows exactly as many rows as the dataset shows; with no active dataset
    // only an empty model is in step.
    return ds ? ds->ViewCount() == count_ : count_ == 0;
}

int DataSetTableModel::viewRow(int row) const
{
    // While Qt is told of a change about to happen, the dataset has already made it: the rows
    // are read where they went.
    switch (pending_.kind) {
    // Example: with an insert pending at 2, a read of Qt's row 3 is taken from dataset row 4,
    // while rows 0 and 1 are unchanged. With a removal pending at 2, row 2 has no record (-1) and
    // row 3 is read at 2.
    case Pending::Insert: return row < pending_.at ? row : row + 1;
    case Pending::Remove: return row < pending_.at ? row : (row == pending_.at ? -1 : row - 1);
    case Pending::None: break;
    }
    return row;
}

void DataSetTableModel::reset()
{
    // Visible fields become columns in the dataset's field order and count_ takes the view count;
    // current_ is cleared so followCurrent repaints and announces the current row afresh.
    UpdateScope scope(*this);
    beginResetModel();
    columns_.clear();
    count_ = 0;
    pending_ = Pending();
    current_ = -1;
    if (ClientDataSet* ds = DataSet()) {
        for (Field* f : ds->Fields())
            if (f->Visible())
                columns_.append(f);
        count_ = ds->ViewCount();
    }
    endResetModel();
    // Runs after endResetModel so the current row is sought among rows Qt already knows.
    followCurrent();
}

void DataSetTableModel::rowInserted(int row)
{
    ClientDataSet* ds = DataSet();
    // A single insert is taken only when the dataset grew by exactly one and row lies in
    // 0..count_; anything else means notices were missed, so the model rebuilds.
    if (!ds || ds->ViewCount() != count_ + 1 || row < 0 || row > count_) {
        reset();
        return;
    }
    UpdateScope scope(*this);
    // pending_ is set only while beginInsertRows runs, because views may read data there while
    // count_ still holds the old number.
    pending_ = {Pending::Insert, row};
    beginInsertRows(QModelIndex(), row, row);
    pending_ = Pending();
    ++count_;
    // A current row at or after the insert point shifts down, e.g. current 5 with an insert at 3
    // becomes 6.
    if (current_ >= row)
        ++current_;
    endInsertRows();
    followCurrent();
}

void DataSetTableModel::rowRemoved(int row)
{
    ClientDataSet* ds = DataSet();
    if (!ds || ds->ViewCount() != count_ - 1 || row < 0 || row >= count_) {
        reset();
        return;
    }
    UpdateScope scope(*this);
    pending_ = {Pending::Remove, row};
    beginRemoveRows(QModelIndex(), row, row);
    pending_ = Pending();
    --count_;
    // Removing the current row leaves none until followCurrent asks the dataset again.
    if (current_ == row)
        current_ = -1;
    else if (current_ > row)
        --current_;
    endRemoveRows();
    followCurrent();
}

void DataSetTableModel::rowChanged(int row)
{
    if (!inStep() || row < 0 || row >= count_) {
        reset();
        return;
    }
    UpdateScope scope(*this);
    if (!columns_.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
    followCurrent();
}

void DataSetTableModel::rowsAppended(int first)
{
    ClientDataSet* ds = DataSet();
    // Appended rows must start right after the last known row and add at least one; e.g. count_ 50
    // and a view count of 100 announces rows 50 to 99.
    if (!ds || first != count_ || ds->ViewCount() <= count_) {
        reset();
        return;
    }
    UpdateScope scope(*this);
    beginInsertRows(QModelIndex(), count_, ds->ViewCount() - 1);
    count_ = ds->ViewCount();
    endInsertRows();
    followCurrent();
}

void DataSetTableModel::recordChanged()
{
    // A field set before its new row was announced: the announcement repaints it.
    if (!inStep())
        return;
    // The changed record is the dataset's current one, so its view index is the row to repaint.
    const int row = DataSet() ? DataSet()->ViewIndex() : -1;
    if (row < 0 || row >= count_ || columns_.isEmpty())
        return;
    UpdateScope scope(*this);
    emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
}

void DataSetTableModel::followCurrent()
{
    UpdateScope scope(*this);
    ClientDataSet* ds = DataSet();
    int now = ds ? ds->ViewIndex() : -1;
    // A view index outside the rows Qt knows counts as no current row.
    if (now < 0 || now >= count_)
        now = -1;
    if (now != current_) {
        const int old = current_;
        current_ = now;
        // The current row has a colour of its own.
        const QList<int> roles = {Qt::BackgroundRole, Qt::ForegroundRole};
        const int last = int(columns_.size()) - 1;
        // The old row is repainted only if it still exists; after a removal it may lie at or past
        // count_.
        if (last >= 0 && old >= 0 && old < count_)
            emit dataChanged(index(old, 0), index(old, last), roles);
        if (last >= 0 && now >= 0)
            emit dataChanged(index(now, 0), index(now, last), roles);
    }
    // Emitted even when the row is unchanged, so views that drifted (a refused move, a shift of
    // rows) are brought back.
    emit CurrentRowChanged(now);
}

// ---- Qt's questions ----

int DataSetTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count_;
}

int DataSetTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DataSetTableModel::data(const QModelIndex& index, int role) const
{
    // Roles outside this list are answered empty before the dataset is touched.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::CheckStateRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::FontRole: break;
    case Qt::TextAlignmentRole: {
        // Numbers stand right-aligned, so that their digits line up.
        const Field* f = index.isValid() ? FieldAt(index.column()) : nullptr;
        return f && dataset::IsNumericType(f->DataType()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    }
    default: return QVariant();
    }
    if (!index.isValid() || index.row() >= count_)
        return QVariant();
    Field* f = FieldAt(index.column());
    ClientDataSet* ds = DataSet();
    // Qt's row goes through viewRow, so a read during a pending insert or removal reaches the
    // right record.
    const int row = viewRow(index.row());
    if (!f || !ds || row < 0 || row >= ds->ViewCount())
        return QVariant();
    // Exceptions never leave for Qt: a text that cannot be made shows nothing.
    try {
        const ClientDataSet::RecordScope scope(*ds, row);
        const ControlTypeEntry kind = ControlTypeAt(index.column());
        // Check-box columns show no text, only a check state.
        const bool checkBox = kind.kind == ControlTypeEntry::Kind::CheckBox;
        switch (role) {
        case Qt::DisplayRole: return checkBox ? QVariant() : QVariant(f->DisplayText());
        case Qt::EditRole: return f->Text();
        case Qt::CheckStateRole:
            if (!checkBox)
                return QVariant();
            // A calculated field (the selection column) shows its value through its text.
            return int(f->AsString() == kind.checked || f->DisplayText() == kind.checked ? Qt::Checked : Qt::Unchecked);
        case Qt::FontRole: {
            std::optional<QFont> font;
            // Each painter sees the font chosen so far, or font_ at first, and may replace it; the
            // last answer wins.
            for (const auto& painter : painters_)
                if (auto chosen = painter->Font(row, f, font.value_or(font_)))
                    font = chosen;
            return font ? QVariant(*font) : QVariant();
        }
        default: {
            std::optional<QColor> colour;
            // Colours follow the same chain: a later painter's answer overrides an earlier one,
            // and none leaves the view's default.
            for (const auto& painter : painters_)
                if (auto c = role == Qt::BackgroundRole ? painter->Background(row, f) : painter->Foreground(row, f))
                    colour = c;
            return colour ? QVariant(*colour) : QVariant();
        }
        }
    } catch (...) {
        return QVariant();
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    Field* f = orientation == Qt::Horizontal ? FieldAt(section) : nullptr;
    if (!f)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return f->DisplayLabel();
    if (role == Qt::SizeHintRole) {
        // Display widths count characters of a digit's width; a CJK face's average is a full-width character.
        const QFontMetrics metrics(font_);
        const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
        // Example: DisplayWidth 10 with a 7-pixel digit gives 84 pixels; the two extra characters
        // and 6 pixels are padding.
        return QSize((f->DisplayWidth() + 2) * digit, metrics.height() + 6);
    }
    if ((role == Qt::ForegroundRole || role == Qt::DecorationRole) && OnTitleAttribute)
        return OnTitleAttribute(*f, role);
    return QVariant();
}

Qt::ItemFlags DataSetTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    Field* f = FieldAt(index.column());
    ClientDataSet* ds = DataSet();
    // A cell is editable only when the dataset can be modified, neither link nor field is
    // read-only, and the field is a stored data field that is not nested.
    if (!f || !ds || !ds->CanModify() || link_->ReadOnly() || f->ReadOnly() ||
        f->FieldKind() != dataset::FieldKind::Data || f->Storage() == dataset::StorageKind::Nested)
        return flags;
    // Check-box columns are toggled through the check state instead of an editor.
    if (ControlTypeAt(index.column()).kind == ControlTypeEntry::Kind::CheckBox)
        return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

// ---- changes from the views ----

void DataSetTableModel::report(const QString& message)
{
    if (OnError) {
        OnError(message);
        return;
    }
    dialogs::ShowError(message);
}

bool DataSetTableModel::guarded(const std::function<void()>& action)
{
    // SilentAbort is swallowed without a message; Exception and standard exceptions are reported;
    // both give false.
    try {
        action();
        return true;
    } catch (const SilentAbort&) {
    } catch (const Exception& e) {
        report(e.Message());
    } catch (const std::exception& e) {
        report(QString::fromUtf8(e.what()));
    }
    return false;
}

bool DataSetTableModel::MoveToRow(int row)
{
    ClientDataSet* ds = DataSet();
    // Refused while the model passes on a change, so a view reacting to a Qt signal cannot move
    // the dataset mid-update.
    if (!ds || row < 0 || row >= count_ || columns_.isEmpty() || Updating())
        return false;
    if (row == CurrentRow())
        return true;
    // Leaving a pending edit may take a row away (a cancelled insert) and move the others.
    const QPersistentModelIndex target(index(row, 0));
    const bool done = guarded([&] {
        if (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert)
            ds->CheckBrowseMode();
        if (target.isValid() && target.row() != ds->ViewIndex())
            ds->SetRecNo(target.row() + 1);
    });
    // After a failure or a lost target, the views are told the row the dataset actually sits on.
    if (!done || !target.isValid())
        followCurrent();
    // Success needs the dataset to have ended on the target row.
    return done && target.isValid() && target.row() == CurrentRow();
}

bool DataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= count_ || Updating() ||
        !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    Field* f = FieldAt(index.column());
    const ControlTypeEntry kind = ControlTypeAt(index.column());
    const bool checkBox = kind.kind == ControlTypeEntry::Kind::CheckBox;
    // The role must fit the column: CheckStateRole only for check-box columns, EditRole only for
    // the others.
    if ((role == Qt::CheckStateRole) != checkBox || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    const QPersistentModelIndex target(index);
    // The record is made current first, since the field writes into the current record.
    if (!MoveToRow(index.row()) || !target.isValid())
        return false;
    bool stored = false;
    // Held by QPointer because moving rows or starting the edit may delete the field.
    const QPointer<Field> field(f);
    guarded([&] {
        if (!field || !link_->Edit())
            return;
        if (checkBox)
            field->SetAsString(value.toInt() == Qt::Checked ? kind.checked : kind.unchecked);
        else
            field->SetText(value.toString());
        stored = true;
    });
    return stored;
}

bool DataSetTableModel::canFetchMore(const QModelIndex& parent) const
{
    ClientDataSet* ds = DataSet();
    // More rows are fetched only for packet-based datasets that fetch on demand and report more
    // rows, and never during an update.
    return !parent.isValid() && ds && !Updating() && ds->PacketRecords() > 0 && ds->FetchOnDemand() && ds->MoreRows();
}

void DataSetTableModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    ClientDataSet* ds = DataSet();
    guarded([ds] { ds->GetNextPacket(); });
}

} // namespace qrv
