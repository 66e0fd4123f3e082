#pragma once

#include "platform/dataset/DataLink.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace qrv::dataset {

class Field;

// The link of a control that shows a window of records (a grid): BufferCount rows around the
// current record, each readable through the fields without moving the cursor.
class QRV_EXPORT GridDataLink : public DataLink {
public:
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int count);
    // Records in the window, the first one's position among all records shown, and the window
    // row of the current record.
    int RecordCount() const;
    int FirstRecord() const { return first_; }
    int ActiveRecord() const;
    QVariant Value(int row, Field* field) const;
    QString DisplayText(int row, Field* field) const;
    // Runs f with the fields reading the given window row.
    void WithRecord(int row, const std::function<void()>& f) const;

    std::function<void()> OnActiveChanged;
    std::function<void()> OnDataSetChanged;
    std::function<void(int distance)> OnScrolled;
    std::function<void(Field* field)> OnRecordChanged;
    std::function<void()> OnEditingChanged;
    std::function<void()> OnLayoutChanged;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(Field* field) override;
    void EditingChanged() override;
    void LayoutChanged() override;

private:
    void adjustWindow();

    int bufferCount_ = 1;
    int first_ = 0;
};

} // namespace qrv::dataset
