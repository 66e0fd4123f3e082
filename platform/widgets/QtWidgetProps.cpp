/*
 * Supplies property handlers for stock Qt classes, mapping the suite's names (Caption, Hint,
 * Items, Font…) onto Qt calls. RegisterQtWidgetProps registers one handler per Qt class. The
 * registry asks handlers from an object's most derived class upward, so each handler can
 * static_cast the object to the class it was registered for. Each handler compares the lower-cased
 * name and returns a TPublishedProp whose closures capture the widget. Nested objects, such as a
 * widget's font, columns, list items, tree nodes and status-bar panels, are exposed as TPropNode
 * factories that resolve names on demand.
 */
#include "platform/widgets/QtWidgetProps.h"

#include "platform/widgets/PropertyRegistry.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <QPointer>

namespace qrv {

namespace {

using Prop = TPublishedProp;

QTabWidget* tabWidgetOfPage(const QWidget* w)
{
    // Only a widget whose parent is a QStackedWidget inside a QTabWidget counts as a page;
    // anything else gives null.
    auto* stack = w ? qobject_cast<QStackedWidget*>(w->parentWidget()) : nullptr;
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

QList<QTreeWidgetItem*> nodesInOrder(QTreeWidget* tree)
{
    // Depth-first, parents first: A with children A1, A2, then B gives A, A1, A2, B, so index 2 is
    // A2. The list is rebuilt on every call.
    QList<QTreeWidgetItem*> nodes;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        nodes << item;
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i));
    return nodes;
}

QList<QLabel*> panelsOf(QStatusBar* bar)
{
    // Only labels that are direct children count, in child order.
    return bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

QStringList comboItems(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The suite's combo-box styles; the owner-drawn ones list only, as a drop-down list does.
const QStringList kComboStyles = {QStringLiteral("csDropDown"), QStringLiteral("csSimple"),
                                  QStringLiteral("csDropDownList"), QStringLiteral("csOwnerDrawFixed"),
                                  QStringLiteral("csOwnerDrawVariable")};

// Keeps the chosen style index, since the editable flag alone cannot tell csDropDown from csSimple
// or the list styles apart.
const char* const kComboStyleProperty = "qrvComboStyle";
// Keeps the charset number, which the Name and Charset setters both pass to CjkFamilies.
const char* const kFontCharsetProperty = "qrvFontCharset";

std::optional<Prop> fontProp(QPointer<QWidget> guarded, const QString& name)
{
    // The widget is looked up on each request, so a destroyed one yields nothing; the returned
    // closures hold the raw pointer.
    QWidget* w = guarded.data();
    if (!w)
        return std::nullopt;
    const QString n = name.toLower();
    // Copy, edit and setFont change one attribute while the others keep their current values.
    auto setFont = [w](const std::function<void(QFont&)>& change) {
        QFont f = w->font();
        change(f);
        w->setFont(f);
    };
    if (n == QLatin1String("name"))
        return StringProp([w] { return w->font().family(); },
                          [w, setFont](const QString& v) {
                              const int charset = w->property(kFontCharsetProperty).toInt();
                              setFont([&](QFont& f) { f.setFamilies(CjkFamilies(v, charset)); });
                          });
    if (n == QLatin1String("size"))
        return IntProp([w] { return qint64(qRound(w->font().pointSizeF())); },
                       [setFont](qint64 v) {
                           if (v > 0)
                               setFont([&](QFont& f) { f.setPointSize(int(v)); });
                       });
    if (n == QLatin1String("height"))
        return IntProp([w] { return -qint64(qRound(w->font().pointSizeF() * 96.0 / 72.0)); },
                       [setFont](qint64 v) {
                           if (v < 0)
                               setFont([&](QFont& f) { f.setPointSizeF(-double(v) * 72.0 / 96.0); });
                           else if (v > 0)
                               setFont([&](QFont& f) { f.setPixelSize(int(v)); });
                       });
    if (n == QLatin1String("charset"))
        return IntProp([w] { return w->property(kFontCharsetProperty).toLongLong(); },
                       [w, setFont](qint64 v) {
                           w->setProperty(kFontCharsetProperty, v);
                           // The first family stands for the font; family() is the fallback for an
                           // empty list.
                           const QString family = w->font().families().value(0, w->font().family());
                           setFont([&](QFont& f) { f.setFamilies(CjkFamilies(family, int(v))); });
                       });
    if (n == QLatin1String("color"))
        return ColorProp([w] { return w->palette().color(QPalette::WindowText); },
                         [w](const QColor& c) {
                             // Set for WindowText, Text and ButtonText so labels, edits and
                             // buttons all show it; only WindowText is read back.
                             QPalette p = w->palette();
                             p.setColor(QPalette::WindowText, c);
                             p.setColor(QPalette::Text, c);
                             p.setColor(QPalette::ButtonText, c);
                             w->setPalette(p);
                         });
    if (n == QLatin1String("style")) {
        Prop p = IntProp(
            [w] {
                const QFont f = w->font();
                // Bits: 1 bold, 2 italic, 4 underline, 8 strike-out; bold and underlined reads 5.
                return qint64((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) |
                              (f.strikeOut() ? 8 : 0));
            },
            [setFont](qint64 v) {
                setFont([&](QFont& f) {
                    f.setBold(v & 1);
                    f.setItalic(v & 2);
                    f.setUnderline(v & 4);
                    f.setStrikeOut(v & 8);
                });
            });
        p.kind = TPropKind::Set;
        return p;
    }
    return std::nullopt;
}

std::optional<Prop> columnProp(QPointer<QObject> guarded, int index, const QString& name)
{
    QObject* view = guarded.data();
    if (!view)
        return std::nullopt;
    const QString n = name.toLower();
    if (auto* tree = qobject_cast<QTreeWidget*>(view)) {
        if (n == QLatin1String("caption") || n == QLatin1String("text"))
            return StringProp([tree, index] { return tree->headerItem()->text(index); },
                              [tree, index](const QString& v) { tree->headerItem()->setText(index, v); });
        if (n == QLatin1String("width"))
            return IntProp([tree, index] { return qint64(tree->columnWidth(index)); },
                           [tree, index](qint64 v) { tree->setColumnWidth(index, int(v)); });
    }
    if (auto* table = qobject_cast<QTableWidget*>(view)) {
        // A column without a header item gets an empty one on first use, so even reading its
        // caption creates it.
        auto header = [table, index] {
            if (!table->horizontalHeaderItem(index))
                table->setHorizontalHeaderItem(index, new QTableWidgetItem);
            return table->horizontalHeaderItem(index);
        };
        if (n == QLatin1String("caption") || n == QLatin1String("text"))
            return StringProp([header] { return header()->text(); },
                              [header](const QString& v) { header()->setText(v); });
        if (n == QLatin1String("width"))
            return IntProp([table, index] { return qint64(table->columnWidth(index)); },
                           [table, index](qint64 v) { table->setColumnWidth(index, int(v)); });
    }
    return std::nullopt;
}

TPropNode fontNode(QWidget* w)
{
    return [guarded = QPointer<QWidget>(w)](const QString& name) { return fontProp(guarded, name); };
}

TPropNode columnNode(QObject* view, int index)
{
    return [guarded = QPointer<QObject>(view), index](const QString& name) { return columnProp(guarded, index, name); };
}

// A list item's or tree node's text, or a status-bar panel's, reached as "Caption" or "Text".
TPropNode textNode(std::function<QString()> get, std::function<void(const QString&)> set)
{
    return [get, set](const QString& name) -> std::optional<Prop> {
        const QString n = name.toLower();
        // Any other name is unanswered, which ends the path.
        if (n != QLatin1String("caption") && n != QLatin1String("text"))
            return std::nullopt;
        return StringProp(get, set);
    };
}

bool is(const QString& n, const char* name)
{
    return n == QLatin1String(name);
}

// Registered for QObject, so every object answers "name" unless a more derived handler answers
// first.
std::optional<Prop> objectName(QObject* o, const QString& n)
{
    if (is(n, "name"))
        return StringProp([o] { return o->objectName(); }, [o](const QString& v) { o->setObjectName(v); });
    return std::nullopt;
}

std::optional<Prop> widget(QObject* o, const QString& n)
{
    // Registered for QWidget, so only QWidget objects and their subclasses reach this cast.
    auto* w = static_cast<QWidget*>(o);
    if (is(n, "caption")) {
        // A tab page's caption is its tab text and a window's is its title; for other widgets the
        // lookup falls through to QObject's handler and metaProp.
        if (QTabWidget* tabs = tabWidgetOfPage(w))
            return StringProp([tabs, w] { return tabs->tabText(tabs->indexOf(w)); },
                              [tabs, w](const QString& v) { tabs->setTabText(tabs->indexOf(w), v); });
        if (w->isWindow())
            return StringProp([w] { return w->windowTitle(); }, [w](const QString& v) { w->setWindowTitle(v); });
        return std::nullopt;
    }
    if (is(n, "hint"))
        return StringProp([w] { return w->toolTip(); }, [w](const QString& v) { w->setToolTip(v); });
    if (is(n, "visible"))
        return BoolProp([w] { return w->isWindow() ? w->isVisible() : !w->isHidden(); },
                        [w](bool v) { w->setVisible(v); });
    if (is(n, "enabled"))
        return BoolProp([w] { return !w->testAttribute(Qt::WA_Disabled); }, [w](bool v) { w->setEnabled(v); });
    if (is(n, "left"))
        return IntProp([w] { return qint64(w->x()); }, [w](qint64 v) { w->move(int(v), w->y()); });
    if (is(n, "top"))
        return IntProp([w] { return qint64(w->y()); }, [w](qint64 v) { w->move(w->x(), int(v)); });
    if (is(n, "width"))
        return IntProp([w] { return qint64(w->width()); }, [w](qint64 v) { w->resize(int(v), w->height()); });
    if (is(n, "height"))
        return IntProp([w] { return qint64(w->height()); }, [w](qint64 v) { w->resize(w->width(), int(v)); });
    if (is(n, "color"))
        return ColorProp([w] { return w->palette().color(w->backgroundRole()); },
                         [w](const QColor& c) {
                             QPalette p = w->palette();
                             // Both the background role and Base are set so plain widgets and edit
                             // fields change; auto-fill makes the widget paint it.
                             p.setColor(w->backgroundRole(), c);
                             p.setColor(QPalette::Base, c);
                             w->setPalette(p);
                             w->setAutoFillBackground(true);
                         });
    if (is(n, "font"))
        return NodeProp([w] { return fontNode(w); });
    if (is(n, "parentfont"))
        return BoolProp([w] { return !w->testAttribute(Qt::WA_SetFont); },
                        [w](bool v) {
                            if (v) {
                                w->setFont(QFont());
                            } else {
                                const QFont own = w->font();
                                w->setFont(own);
                                w->setAttribute(Qt::WA_SetFont, true);
                            }
                        });
    if (is(n, "tabvisible")) {
        // Only tab pages answer; elsewhere the name is unanswered.
        if (QTabWidget* tabs = tabWidgetOfPage(w))
            return BoolProp([tabs, w] { return tabs->isTabVisible(tabs->indexOf(w)); },
                            [tabs, w](bool v) { tabs->setTabVisible(tabs->indexOf(w), v); });
        return std::nullopt;
    }
    if (is(n, "imename"))
        // Input-method names have no meaning here; the property exists so that clearing it is harmless.
        return StringProp([w] { return w->property("qrvImeName").toString(); },
                          [w](const QString& v) { w->setProperty("qrvImeName", v); });
    return std::nullopt;
}

std::optional<Prop> button(QObject* o, const QString& n)
{
    auto* b = static_cast<QAbstractButton*>(o);
    if (is(n, "caption"))
        return StringProp([b] { return b->text(); }, [b](const QString& v) { b->setText(v); });
    if (is(n, "checked"))
        return BoolProp([b] { return b->isChecked(); }, [b](bool v) { b->setChecked(v); });
    return std::nullopt;
}

std::optional<Prop> label(QObject* o, const QString& n)
{
    auto* l = static_cast<QLabel*>(o);
    if (is(n, "caption"))
        return StringProp([l] { return l->text(); }, [l](const QString& v) { l->setText(v); });
    return std::nullopt;
}

std::optional<Prop> groupBox(QObject* o, const QString& n)
{
    auto* g = static_cast<QGroupBox*>(o);
    if (is(n, "caption"))
        return StringProp([g] { return g->title(); }, [g](const QString& v) { g->setTitle(v); });
    return std::nullopt;
}

std::optional<Prop> menu(QObject* o, const QString& n)
{
    auto* m = static_cast<QMenu*>(o);
    if (is(n, "caption"))
        return StringProp([m] { return m->title(); }, [m](const QString& v) { m->setTitle(v); });
    return std::nullopt;
}

std::optional<Prop> lineEdit(QObject* o, const QString& n)
{
    auto* e = static_cast<QLineEdit*>(o);
    if (is(n, "text"))
        return StringProp([e] { return e->text(); }, [e](const QString& v) { e->setText(v); });
    if (is(n, "readonly"))
        return BoolProp([e] { return e->isReadOnly(); }, [e](bool v) { e->setReadOnly(v); });
    return std::nullopt;
}

QStringList linesOf(const QString& text)
{
    // Empty text has no lines rather than one empty line; "a\nb" gives ["a", "b"].
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Registered separately for QPlainTextEdit and QTextEdit; Lines splits and joins the plain text on
// '\n'.
template <class Edit>
std::optional<Prop> textEdit(QObject* o, const QString& n)
{
    auto* e = static_cast<Edit*>(o);
    if (is(n, "text"))
        return StringProp([e] { return e->toPlainText(); }, [e](const QString& v) { e->setPlainText(v); });
    if (is(n, "readonly"))
        return BoolProp([e] { return e->isReadOnly(); }, [e](bool v) { e->setReadOnly(v); });
    if (is(n, "lines"))
        return StringsProp([e] { return linesOf(e->toPlainText()); },
                           [e](const QStringList& v) { e->setPlainText(v.join(QLatin1Char('\n'))); });
    return std::nullopt;
}

std::optional<Prop> spinBox(QObject* o, const QString& n)
{
    auto* e = static_cast<QAbstractSpinBox*>(o);
    if (is(n, "readonly"))
        return BoolProp([e] { return e->isReadOnly(); }, [e](bool v) { e->setReadOnly(v); });
    return std::nullopt;
}

std::optional<Prop> comboBox(QObject* o, const QString& n)
{
    auto* c = static_cast<QComboBox*>(o);
    if (is(n, "text"))
        return StringProp([c] { return c->currentText(); },
                          [c](const QString& v) {
                              // A non-editable box selects the item with that text; text matching
                              // no item gives index -1, leaving none selected.
                              if (c->isEditable())
                                  c->setEditText(v);
                              else
                                  c->setCurrentIndex(c->findText(v));
                          });
    if (is(n, "items"))
        return StringsProp([c] { return comboItems(c); },
                           [c](const QStringList& items) {
                               // The current index survives if the new list still has it; signals
                               // are blocked during clear and refill, and an editable box with no
                               // current item gets its typed text back.
                               const int index = c->currentIndex();
                               const QString text = c->currentText();
                               const QSignalBlocker quiet(c);
                               c->clear();
                               c->addItems(items);
                               c->setCurrentIndex(index < items.size() ? index : -1);
                               if (c->isEditable() && index < 0)
                                   c->setEditText(text);
                           });
    if (is(n, "style")) {
        Prop p;
        p.kind = TPropKind::Enumeration;
        p.enumNames = kComboStyles;
        p.get = [c] {
            const QVariant stored = c->property(kComboStyleProperty);
            // With no stored style, editable boxes read 0 (csDropDown) and others 2
            // (csDropDownList).
            return QVariant(stored.isValid() ? stored.toLongLong() : qint64(c->isEditable() ? 0 : 2));
        };
        p.set = [c](const QVariant& v) {
            const qint64 style = v.toLongLong();
            // Values outside 0..4 are ignored; only 0 and 1 make the box editable, and the current
            // index is restored after setEditable.
            if (style < 0 || style >= kComboStyles.size())
                return;
            const int index = c->currentIndex();
            c->setProperty(kComboStyleProperty, style);
            c->setEditable(style == 0 || style == 1);
            c->setCurrentIndex(index);
        };
        return p;
    }
    if (is(n, "itemindex"))
        return IntProp([c] { return qint64(c->currentIndex()); }, [c](qint64 v) { c->setCurrentIndex(int(v)); });
    return std::nullopt;
}

std::optional<Prop> listWidget(QObject* o, const QString& n)
{
    auto* l = static_cast<QListWidget*>(o);
    if (is(n, "items")) {
        Prop p = StringsProp(
            [l] {
                QStringList items;
                for (int i = 0; i < l->count(); ++i)
                    items << l->item(i)->text();
                return items;
            },
            [l](const QStringList& items) {
                const int row = l->currentRow();
                l->clear();
                l->addItems(items);
                // The current row is kept when still in range; otherwise no row is current.
                l->setCurrentRow(row < items.size() ? row : -1);
            });
        p.count = [l] { return l->count(); };
        p.item = [l](int i) -> std::optional<TPropNode> {
            return textNode([l, i] { return l->item(i)->text(); }, [l, i](const QString& v) { l->item(i)->setText(v); });
        };
        return p;
    }
    if (is(n, "itemindex"))
        return IntProp([l] { return qint64(l->currentRow()); }, [l](qint64 v) { l->setCurrentRow(int(v)); });
    return std::nullopt;
}

std::optional<Prop> treeWidget(QObject* o, const QString& n)
{
    auto* tree = static_cast<QTreeWidget*>(o);
    // Counts every node, not just top-level ones, in nodesInOrder's order, which is recomputed on
    // each access.
    if (is(n, "items"))
        return CollectionProp([tree] { return int(nodesInOrder(tree).size()); },
                              [tree](int i) -> std::optional<TPropNode> {
                                  return textNode([tree, i] { return nodesInOrder(tree).at(i)->text(0); },
                                                  [tree, i](const QString& v) { nodesInOrder(tree).at(i)->setText(0, v); });
                              });
    if (is(n, "columns"))
        return CollectionProp([tree] { return tree->columnCount(); },
                              [tree](int i) -> std::optional<TPropNode> { return columnNode(tree, i); });
    return std::nullopt;
}

std::optional<Prop> tableWidget(QObject* o, const QString& n)
{
    auto* table = static_cast<QTableWidget*>(o);
    if (is(n, "columns"))
        return CollectionProp([table] { return table->columnCount(); },
                              [table](int i) -> std::optional<TPropNode> { return columnNode(table, i); });
    return std::nullopt;
}

template <class View>
std::optional<Prop> titleFont(QObject* o, const QString& n)
{
    if (!is(n, "titlefont"))
        return std::nullopt;
    auto* view = static_cast<View*>(o);
    QHeaderView* header = nullptr;
    // Tables use their horizontal header and tree views header(); QTableWidget and QTreeWidget
    // inherit this through their base classes.
    if constexpr (std::is_same_v<View, QTableView>)
        header = view->horizontalHeader();
    else
        header = view->header();
    // The header is a widget, so the same font node as Font applies.
    return NodeProp([header] { return fontNode(header); });
}

std::optional<Prop> statusBar(QObject* o, const QString& n)
{
    auto* bar = static_cast<QStatusBar*>(o);
    if (is(n, "panels"))
        return CollectionProp([bar] { return int(panelsOf(bar).size()); },
                              [bar](int i) -> std::optional<TPropNode> {
                                  return textNode([bar, i] { return panelsOf(bar).at(i)->text(); },
                                                  [bar, i](const QString& v) { panelsOf(bar).at(i)->setText(v); });
                              });
    return std::nullopt;
}

std::optional<Prop> action(QObject* o, const QString& n)
{
    // QAction is not a QWidget, so it answers only these names and QObject's "name".
    auto* a = static_cast<QAction*>(o);
    if (is(n, "caption"))
        return StringProp([a] { return a->text(); }, [a](const QString& v) { a->setText(v); });
    if (is(n, "hint"))
        return StringProp([a] { return a->toolTip(); }, [a](const QString& v) { a->setToolTip(v); });
    if (is(n, "visible"))
        return BoolProp([a] { return a->isVisible(); }, [a](bool v) { a->setVisible(v); });
    if (is(n, "enabled"))
        return BoolProp([a] { return a->isEnabled(); }, [a](bool v) { a->setEnabled(v); });
    return std::nullopt;
}

} // namespace

// Each class gets one handler and the ids are discarded, so these stay registered for the rest of
// the program; derived-class handlers are asked first regardless of the order below.
void RegisterQtWidgetProps()
{
    RegisterPropHandler(QObject::staticMetaObject, objectName);
    RegisterPropHandler(QWidget::staticMetaObject, widget);
    RegisterPropHandler(QAbstractButton::staticMetaObject, button);
    RegisterPropHandler(QLabel::staticMetaObject, label);
    RegisterPropHandler(QGroupBox::staticMetaObject, groupBox);
    RegisterPropHandler(QMenu::staticMetaObject, menu);
    RegisterPropHandler(QLineEdit::staticMetaObject, lineEdit);
    RegisterPropHandler(QPlainTextEdit::staticMetaObject, textEdit<QPlainTextEdit>);
    RegisterPropHandler(QTextEdit::staticMetaObject, textEdit<QTextEdit>);
    RegisterPropHandler(QAbstractSpinBox::staticMetaObject, spinBox);
    RegisterPropHandler(QComboBox::staticMetaObject, comboBox);
    RegisterPropHandler(QListWidget::staticMetaObject, listWidget);
    RegisterPropHandler(QTreeWidget::staticMetaObject, treeWidget);
    RegisterPropHandler(QTableWidget::staticMetaObject, tableWidget);
    RegisterPropHandler(QTableView::staticMetaObject, titleFont<QTableView>);
    RegisterPropHandler(QTreeView::staticMetaObject, titleFont<QTreeView>);
    RegisterPropHandler(QStatusBar::staticMetaObject, statusBar);
    RegisterPropHandler(QAction::staticMetaObject, action);
}

} // namespace qrv
