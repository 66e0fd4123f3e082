#pragma once

#include "platform/Export.h"

#include <QString>

namespace qrv {

// A control that edits one field of a dataset; the layout document writes defaults through it.
class QRV_EXPORT TDataAwareControl {
public:
    virtual ~TDataAwareControl() = default;
    // Whether the control's data source leads to a dataset.
    virtual bool HasDataSet() const = 0;
    // Name of the field the control edits.
    virtual QString DataField() const = 0;
    // Writes the text into the control's field even when the field is read-only; false when there is no such field.
    virtual bool ForceFieldText(const QString& text) = 0;
};

// A data-aware combo box; the layout document recognises one by this class alone.
class QRV_EXPORT TDataAwareComboBox : public TDataAwareControl {
public:
    // Replaces the item list by a text holding one item per line ("display<TAB>stored value").
    virtual void SetItemsText(const QString& text) = 0;
};

} // namespace qrv
