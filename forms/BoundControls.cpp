/*
 * Gives callers one way to read or change the binding of the known data-aware controls without
 * knowing their type. Each function tries a qobject_cast to each control class in turn. Components
 * of any other type get null, or are left untouched by the setter. Grids expose a data source but
 * no field.
 */
#include "forms/BoundControls.h"

#include "controls/FDBGrid.h"
#include "controls/QvDBText.h"
#include "controls/QvcEdit.h"

namespace qrv {

dataset::DataSource* BoundDataSource(const QObject* component)
{
    if (auto* edit = qobject_cast<const TQvDBEdit*>(component))
        return edit->DataSource();
    if (auto* combo = qobject_cast<const TQvDBComboBox*>(component))
        return combo->DataSource();
    if (auto* grid = qobject_cast<const TFDBGrid*>(component))
        return grid->DataSource();
    if (auto* label = qobject_cast<const TQvDBText*>(component))
        return label->DataSource();
    return nullptr;
}

void SetBoundDataSource(QObject* component, dataset::DataSource* source)
{
    // Only the first class that matches is changed, and any other component is passed over without
    // notice.
    if (auto* edit = qobject_cast<TQvDBEdit*>(component))
        edit->SetDataSource(source);
    else if (auto* combo = qobject_cast<TQvDBComboBox*>(component))
        combo->SetDataSource(source);
    else if (auto* grid = qobject_cast<TFDBGrid*>(component))
        grid->SetDataSource(source);
    else if (auto* label = qobject_cast<TQvDBText*>(component))
        label->SetDataSource(source);
}

dataset::Field* BoundField(const QObject* component)
{
    if (auto* edit = qobject_cast<const TQvDBEdit*>(component))
        return edit->Field();
    if (auto* combo = qobject_cast<const TQvDBComboBox*>(component))
        return combo->Field();
    if (auto* label = qobject_cast<const TQvDBText*>(component))
        return label->Field();
    return nullptr;
}

TFDBGrid* GridOf(QWidget* widget)
{
    // The walk starts with the widget itself, so a grid passed in is its own answer, and a cell
    // editor nested inside a grid finds the grid through its parents.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* grid = qobject_cast<TFDBGrid*>(w))
            return grid;
    return nullptr;
}

} // namespace qrv
