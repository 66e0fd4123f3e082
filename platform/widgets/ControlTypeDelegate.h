#pragma once

#include "platform/Export.h"

#include <QPointer>
#include <QStyledItemDelegate>

class QComboBox;

namespace qrv {

// The grid editors the dataset's control-type list asks for: a field declared as a custom edit
// of a combo box of the owner form is shown by the combo's texts and edited by a drop-down
// list of its items ("display<TAB>stored value" lines), which writes the stored value.
// Check-box fields need no editor: the model lets the cell be checked.
class QRV_EXPORT ControlTypeDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // owner: where the named components are; without one, the window of the view.
    explicit ControlTypeDelegate(QObject* parent = nullptr, QObject* owner = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // The items of the combo box component that edits the column, as (display, stored) pairs;
    // empty when the column has none.
    QList<std::pair<QString, QString>> ComboItems(const QModelIndex& index, const QWidget* view) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QPointer<QObject> owner_;
};

} // namespace qrv
