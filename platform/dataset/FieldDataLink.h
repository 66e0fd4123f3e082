#pragma once

#include "platform/dataset/DataLink.h"

#include <QPointer>
#include <QString>

#include <functional>

namespace qrv::dataset {

class Field;

// The link of a control that shows one field (an edit, a combo box, a label): it is told when
// the field's value changes, and writes the control's text into the field when the dataset asks.
class QRV_EXPORT FieldDataLink : public DataLink {
public:
    QString FieldName() const { return fieldName_; }
    void SetFieldName(const QString& name);
    // The field of the active dataset named FieldName, or null.
    dataset::Field* Field() const { return field_; }
    // Whether the field can be changed through this link.
    bool CanModify() const;
    // The control marks its text as typed by the user; it is written on the next update.
    void Modified() { modified_ = true; }
    bool IsModified() const { return modified_; }
    // Drops what the user typed and shows the field's value again.
    void Reset();

    std::function<void()> OnDataChange;
    std::function<void()> OnEditingChange;
    std::function<void()> OnUpdateData;
    std::function<void()> OnActiveChange;
    std::function<void()> OnFocusControl;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(dataset::Field* field) override;
    void UpdateData() override;
    void FocusControl(dataset::Field* field) override;

private:
    void updateField();

    QString fieldName_;
    QPointer<dataset::Field> field_;
    bool modified_ = false;
};

} // namespace qrv::dataset
