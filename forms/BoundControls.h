#pragma once

#include <QString>

class QObject;
class QWidget;

namespace qrv {

namespace dataset {
class DataSource;
class Field;
} // namespace dataset

class TFDBGrid;

// The data source a control of the form shows (edits, combo boxes, grids); null for any other component.
dataset::DataSource* BoundDataSource(const QObject* component);
void SetBoundDataSource(QObject* component, dataset::DataSource* source);
// The field an edit or combo box is bound to; null for other components or an unbound control.
dataset::Field* BoundField(const QObject* component);
// The grid the widget is or sits in; null outside grids.
TFDBGrid* GridOf(QWidget* widget);

} // namespace qrv
