/*
 * Keeps a window of at most bufferCount_ view rows, starting at first_, around the dataset's
 * current row, so a grid can read any visible row. Each dataset notification moves the window
 * first and only then calls the grid's callback, so the callback sees the new position.
 */
#include "platform/dataset/GridDataLink.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace qrv::dataset {

void GridDataLink::SetBufferCount(int count)
{
    // A window of at least one row.
    bufferCount_ = qMax(1, count);
    adjustWindow();
}

void GridDataLink::adjustWindow()
{
    ClientDataSet* ds = Active() ? DataSet() : nullptr;
    if (!ds) {
        first_ = 0;
        return;
    }
    const int count = ds->ViewCount();
    const int current = qMax(0, ds->ViewIndex());
    // Scrolls as little as needed: with 10 rows, first_ 0 and current row 12, first_ becomes 3.
    if (current < first_)
        first_ = current;
    else if (current >= first_ + bufferCount_)
        first_ = current - bufferCount_ + 1;
    // Keep the window full when rows were removed at its end.
    first_ = qBound(0, first_, qMax(0, count - bufferCount_));
    if (current < first_)
        first_ = current;
}

int GridDataLink::RecordCount() const
{
    ClientDataSet* ds = Active() ? DataSet() : nullptr;
    if (!ds)
        return 0;
    // Short at the end of the view: with 13 rows and first_ 3 it still returns 10; with 5 rows and
    // first_ 3 it returns 2.
    return qMax(0, qMin(bufferCount_, ds->ViewCount() - first_));
}

int GridDataLink::ActiveRecord() const
{
    ClientDataSet* ds = Active() ? DataSet() : nullptr;
    if (!ds || ds->ViewCount() == 0)
        return -1;
    // Row of the current record inside the window, or -1 for an empty view.
    return ds->ViewIndex() - first_;
}

void GridDataLink::WithRecord(int row, const std::function<void()>& f) const
{
    ClientDataSet* ds = Active() ? DataSet() : nullptr;
    if (!ds || row < 0 || row >= RecordCount())
        return;
    // The scope gets the absolute view row, and f runs inside it, so field reads answer for that
    // row.
    ClientDataSet::RecordScope scope(*ds, first_ + row);
    f();
}

QVariant GridDataLink::Value(int row, Field* field) const
{
    QVariant v;
    WithRecord(row, [&] { v = field->AsVariant(); });
    return v;
}

QString GridDataLink::DisplayText(int row, Field* field) const
{
    QString text;
    WithRecord(row, [&] { text = field->DisplayText(); });
    return text;
}

void GridDataLink::ActiveChanged()
{
    // A newly active dataset starts its window at the top.
    first_ = 0;
    adjustWindow();
    if (OnActiveChanged)
        OnActiveChanged();
}

void GridDataLink::DataSetChanged()
{
    adjustWindow();
    if (OnDataSetChanged)
        OnDataSetChanged();
}

void GridDataLink::DataSetScrolled(int distance)
{
    adjustWindow();
    if (OnScrolled)
        OnScrolled(distance);
}

void GridDataLink::RecordChanged(Field* field)
{
    if (OnRecordChanged)
        OnRecordChanged(field);
}

void GridDataLink::EditingChanged()
{
    adjustWindow();
    if (OnEditingChanged)
        OnEditingChanged();
}

void GridDataLink::LayoutChanged()
{
    adjustWindow();
    if (OnLayoutChanged)
        OnLayoutChanged();
}

} // namespace qrv::dataset
