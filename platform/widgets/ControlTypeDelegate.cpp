/*
 * For grid columns whose control type is a custom edit, edits and shows values through the Items
 * strings of the component that column names. ComboItems finds that component by object name under
 * the owner or the view's window and splits each line into display text and stored value.
 * createEditor builds a combo box tagged with a property, so setEditorData and setModelData
 * recognise their own combos and hand every other editor to the base delegate. initStyleOption
 * uses the same items so the cell shows the display text of its stored value. A column with no
 * items behaves as in a plain styled delegate.
 */
#include "platform/widgets/ControlTypeDelegate.h"

#include "platform/widgets/DataSetTableModel.h"
#include "platform/widgets/NamedProperty.h"

#include <QComboBox>

namespace qrv {

namespace {

// Dynamic property marking combo boxes made here, as opposed to any the base delegate creates.
const char* const kComboEditor = "qrvControlTypeCombo";

} // namespace

ControlTypeDelegate::ControlTypeDelegate(QObject* parent, QObject* owner) : QStyledItemDelegate(parent), owner_(owner)
{
}

QList<std::pair<QString, QString>> ControlTypeDelegate::ComboItems(const QModelIndex& index, const QWidget* view) const
{
    QList<std::pair<QString, QString>> items;
    const auto* model = qobject_cast<const DataSetTableModel*>(index.model());
    if (!model)
        return items;
    const dataset::ControlTypeEntry entry = model->ControlTypeAt(index.column());
    if (entry.kind != dataset::ControlTypeEntry::Kind::CustomEdit)
        return items;
    // An explicit owner takes precedence; without one the view's top-level window is searched, and
    // with neither no items are found.
    const QObject* owner = owner_ ? owner_.data() : (view ? view->window() : nullptr);
    const QObject* component = owner ? owner->findChild<QObject*>(entry.control) : nullptr;
    QStringList lines;
    if (!component || !GetStringsProp(component, QStringLiteral("Items"), &lines))
        return items;
    for (const QString& line : lines) {
        // Only the first tab splits a line: "Yes\tY" gives display "Yes" and stored "Y", "a\tb\tc"
        // gives "a" and "b\tc", and "Maybe" is both.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            items.append({line, line});
        else
            items.append({line.left(tab), line.mid(tab + 1)});
    }
    return items;
}

QWidget* ControlTypeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    const auto items = ComboItems(index, parent);
    if (items.isEmpty())
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    box->setProperty(kComboEditor, true);
    box->setEditable(false);
    for (const auto& [display, stored] : items)
        box->addItem(display, stored);
    return box;
}

void ControlTypeDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box || !box->property(kComboEditor).toBool()) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // A stored value missing from the list makes findData return -1, leaving the combo with
    // nothing selected.
    box->setCurrentIndex(box->findData(index.data(Qt::EditRole).toString()));
}

void ControlTypeDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box || !box->property(kComboEditor).toBool()) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // With nothing selected the model keeps its value instead of receiving an empty one.
    if (box->currentIndex() >= 0)
        model->setData(index, box->currentData(), Qt::EditRole);
}

void ControlTypeDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The grid shows the combo's text for a stored value, as the combo box itself would.
    const auto items = ComboItems(index, option->widget);
    if (items.isEmpty())
        return;
    const QString stored = index.data(Qt::EditRole).toString();
    // The first item with a matching stored value supplies the text; with no match the base
    // delegate's text stays.
    for (const auto& [display, value] : items)
        if (value == stored) {
            option->text = display;
            return;
        }
}

} // namespace qrv
