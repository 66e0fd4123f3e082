/*
 * Binds a control to one field, looked up by name in the link's dataset, and turns the dataset's
 * notifications into the control's callbacks. The modified_ flag marks text the user typed:
 * UpdateData writes it through OnUpdateData, and each reload or rebinding drops it.
 */
#include "platform/dataset/FieldDataLink.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace qrv::dataset {

void FieldDataLink::SetFieldName(const QString& name)
{
    if (fieldName_ == name)
        return;
    fieldName_ = name;
    updateField();
}

bool FieldDataLink::CanModify() const
{
    return !ReadOnly() && field_ && field_->CanModify();
}

void FieldDataLink::Reset()
{
    modified_ = false;
    if (OnDataChange)
        OnDataChange();
}

// The field is null while the link is inactive or unnamed. The typed text is kept only while the
// same field stays bound, and OnDataChange runs even then, so the control repaints.
void FieldDataLink::updateField()
{
    dataset::Field* f = nullptr;
    if (Active() && !fieldName_.isEmpty())
        f = DataSet()->FindField(fieldName_);
    if (f != field_) {
        field_ = f;
        modified_ = false;
    }
    if (OnDataChange)
        OnDataChange();
}

// Rebinds before OnActiveChange, so that handler already sees the new Field().
void FieldDataLink::ActiveChanged()
{
    updateField();
    if (OnActiveChange)
        OnActiveChange();
}

void FieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange();
}

// Fields may have come, gone or been renamed, so the name is looked up again.
void FieldDataLink::LayoutChanged()
{
    updateField();
}

void FieldDataLink::RecordChanged(dataset::Field* field)
{
    // A null field means the whole record changed; a change to another field leaves the typed text
    // alone.
    if (field && field != field_)
        return;
    modified_ = false;
    if (OnDataChange)
        OnDataChange();
}

void FieldDataLink::UpdateData()
{
    if (!modified_)
        return;
    if (OnUpdateData)
        OnUpdateData();
    modified_ = false;
}

void FieldDataLink::FocusControl(dataset::Field* field)
{
    if (field && field == field_ && OnFocusControl)
        OnFocusControl();
}

} // namespace qrv::dataset
