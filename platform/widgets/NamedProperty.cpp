#include "platform/widgets/NamedProperty.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstring>
#include <functional>
#include <optional>

namespace qrv {

namespace {

enum class TargetKind { Object, Font, Column, ListItem, TreeNode, Panel };

// What a path prefix leads to: a component, a widget's font, or one item of a collection.
struct Target {
    TargetKind kind = TargetKind::Object;
    QObject* object = nullptr;
    int index = -1;
};

struct Prop {
    TPropKind kind = TPropKind::None;
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> set;
    // Enumerations: the names of the values 0, 1, 2 …
    QStringList enumNames;
    // A property whose value is an object reached by a further segment (Font).
    std::optional<Target> child;
    // Collections: the number of items and item n.
    std::function<int()> count;
    std::function<std::optional<Target>(int)> item;
    // String lists: get and set carry a QStringList.
    bool strings = false;
};

Prop stringProp(std::function<QString()> get, std::function<void(const QString&)> set)
{
    Prop p;
    p.kind = TPropKind::String;
    p.get = [get] { return QVariant(get()); };
    if (set)
        p.set = [set](const QVariant& v) { set(v.toString()); };
    return p;
}

Prop intProp(std::function<qint64()> get, std::function<void(qint64)> set)
{
    Prop p;
    p.kind = TPropKind::Integer;
    p.get = [get] { return QVariant(get()); };
    if (set)
        p.set = [set](const QVariant& v) { set(v.toLongLong()); };
    return p;
}

Prop boolProp(std::function<bool()> get, std::function<void(bool)> set)
{
    Prop p;
    p.kind = TPropKind::Enumeration;
    p.enumNames = {QStringLiteral("False"), QStringLiteral("True")};
    p.get = [get] { return QVariant(qint64(get() ? 1 : 0)); };
    if (set)
        p.set = [set](const QVariant& v) { set(v.toLongLong() != 0); };
    return p;
}

Prop stringsProp(std::function<QStringList()> get, std::function<void(const QStringList&)> set)
{
    Prop p;
    p.kind = TPropKind::Class;
    p.strings = true;
    p.get = [get] { return QVariant(get()); };
    p.set = [set](const QVariant& v) { set(v.toStringList()); };
    return p;
}

// Colours are the suite's TColor: 0x00BBGGRR.
qint64 toTColor(const QColor& c)
{
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

QColor fromTColor(qint64 v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

std::optional<qint64> colorFromText(const QString& text)
{
    static const QHash<QString, qint64> names = {
        {QStringLiteral("clblack"), 0x000000},     {QStringLiteral("clmaroon"), 0x000080},
        {QStringLiteral("clgreen"), 0x008000},     {QStringLiteral("clolive"), 0x008080},
        {QStringLiteral("clnavy"), 0x800000},      {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x808000},      {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0},    {QStringLiteral("clred"), 0x0000FF},
        {QStringLiteral("cllime"), 0x00FF00},      {QStringLiteral("clyellow"), 0x00FFFF},
        {QStringLiteral("clblue"), 0xFF0000},      {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0xFFFF00},      {QStringLiteral("clwhite"), 0xFFFFFF},
        {QStringLiteral("clbtnface"), 0xF0F0F0},   {QStringLiteral("clwindow"), 0xFFFFFF},
        {QStringLiteral("clwindowtext"), 0x000000}};
    const QString t = text.trimmed();
    if (auto it = names.constFind(t.toLower()); it != names.constEnd())
        return *it;
    bool ok = false;
    const qint64 v = t.startsWith(QLatin1Char('$')) ? t.mid(1).toLongLong(&ok, 16) : t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

Prop colorProp(std::function<QColor()> get, std::function<void(const QColor&)> set)
{
    return intProp([get] { return toTColor(get()); }, [set](qint64 v) { set(fromTColor(v)); });
}

QTabWidget* tabWidgetOfPage(const QWidget* w)
{
    auto* stack = w ? qobject_cast<QStackedWidget*>(w->parentWidget()) : nullptr;
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

QList<QTreeWidgetItem*> nodesInOrder(QTreeWidget* tree)
{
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

const char* const kComboStyleProperty = "qrvComboStyle";
const char* const kFontCharsetProperty = "qrvFontCharset";

std::optional<Prop> fontProp(QWidget* w, const QString& name)
{
    const QString n = name.toLower();
    auto setFont = [w](const std::function<void(QFont&)>& change) {
        QFont f = w->font();
        change(f);
        w->setFont(f);
    };
    if (n == QLatin1String("name"))
        return stringProp([w] { return w->font().family(); },
                          [w, setFont](const QString& v) {
                              const int charset = w->property(kFontCharsetProperty).toInt();
                              setFont([&](QFont& f) { f.setFamilies(CjkFamilies(v, charset)); });
                          });
    if (n == QLatin1String("size"))
        return intProp([w] { return qint64(qRound(w->font().pointSizeF())); },
                       [setFont](qint64 v) {
                           if (v > 0)
                               setFont([&](QFont& f) { f.setPointSize(int(v)); });
                       });
    if (n == QLatin1String("height"))
        return intProp([w] { return -qint64(qRound(w->font().pointSizeF() * 96.0 / 72.0)); },
                       [setFont](qint64 v) {
                           if (v < 0)
                               setFont([&](QFont& f) { f.setPointSizeF(-double(v) * 72.0 / 96.0); });
                           else if (v > 0)
                               setFont([&](QFont& f) { f.setPixelSize(int(v)); });
                       });
    if (n == QLatin1String("charset"))
        return intProp([w] { return w->property(kFontCharsetProperty).toLongLong(); },
                       [w, setFont](qint64 v) {
                           w->setProperty(kFontCharsetProperty, v);
                           const QString family = w->font().families().value(0, w->font().family());
                           setFont([&](QFont& f) { f.setFamilies(CjkFamilies(family, int(v))); });
                       });
    if (n == QLatin1String("color"))
        return colorProp([w] { return w->palette().color(QPalette::WindowText); },
                         [w](const QColor& c) {
                             QPalette p = w->palette();
                             p.setColor(QPalette::WindowText, c);
                             p.setColor(QPalette::Text, c);
                             p.setColor(QPalette::ButtonText, c);
                             w->setPalette(p);
                         });
    if (n == QLatin1String("style")) {
        Prop p = intProp(
            [w] {
                const QFont f = w->font();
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

std::optional<Prop> columnProp(QObject* view, int index, const QString& name)
{
    const QString n = name.toLower();
    if (auto* tree = qobject_cast<QTreeWidget*>(view)) {
        if (n == QLatin1String("caption") || n == QLatin1String("text"))
            return stringProp([tree, index] { return tree->headerItem()->text(index); },
                              [tree, index](const QString& v) { tree->headerItem()->setText(index, v); });
        if (n == QLatin1String("width"))
            return intProp([tree, index] { return qint64(tree->columnWidth(index)); },
                           [tree, index](qint64 v) { tree->setColumnWidth(index, int(v)); });
    }
    if (auto* table = qobject_cast<QTableWidget*>(view)) {
        auto header = [table, index] {
            if (!table->horizontalHeaderItem(index))
                table->setHorizontalHeaderItem(index, new QTableWidgetItem);
            return table->horizontalHeaderItem(index);
        };
        if (n == QLatin1String("caption") || n == QLatin1String("text"))
            return stringProp([header] { return header()->text(); },
                              [header](const QString& v) { header()->setText(v); });
        if (n == QLatin1String("width"))
            return intProp([table, index] { return qint64(table->columnWidth(index)); },
                           [table, index](qint64 v) { table->setColumnWidth(index, int(v)); });
    }
    return std::nullopt;
}

std::optional<Prop> itemProp(const Target& t, const QString& name)
{
    const QString n = name.toLower();
    if (n != QLatin1String("caption") && n != QLatin1String("text"))
        return std::nullopt;
    if (t.kind == TargetKind::ListItem) {
        auto* list = static_cast<QListWidget*>(t.object);
        const int i = t.index;
        return stringProp([list, i] { return list->item(i)->text(); },
                          [list, i](const QString& v) { list->item(i)->setText(v); });
    }
    if (t.kind == TargetKind::TreeNode) {
        auto* tree = static_cast<QTreeWidget*>(t.object);
        const int i = t.index;
        return stringProp([tree, i] { return nodesInOrder(tree).at(i)->text(0); },
                          [tree, i](const QString& v) { nodesInOrder(tree).at(i)->setText(0, v); });
    }
    if (t.kind == TargetKind::Panel) {
        auto* bar = static_cast<QStatusBar*>(t.object);
        const int i = t.index;
        return stringProp([bar, i] { return panelsOf(bar).at(i)->text(); },
                          [bar, i](const QString& v) { panelsOf(bar).at(i)->setText(v); });
    }
    return std::nullopt;
}

Prop collection(std::function<int()> count, std::function<std::optional<Target>(int)> item)
{
    Prop p;
    p.kind = TPropKind::Class;
    p.count = std::move(count);
    p.item = std::move(item);
    return p;
}

bool isQtClass(const char* className)
{
    return className[0] == 'Q' && className[1] >= 'A' && className[1] <= 'Z' && !std::strstr(className, "::");
}

// A property declared with Q_PROPERTY by one of our own classes, or set dynamically, found
// without case. Qt's own properties are reached only through the names mapped above: their
// meaning differs (a button's "text" is its caption, not the suite's Text).
std::optional<Prop> metaProp(QObject* o, const QString& name)
{
    const QMetaObject* meta = o->metaObject();
    int firstOwn = 0;
    for (const QMetaObject* m = meta; m; m = m->superClass())
        if (isQtClass(m->className())) {
            firstOwn = m->propertyCount();
            break;
        }
    for (int i = firstOwn; i < meta->propertyCount(); ++i) {
        const QMetaProperty mp = meta->property(i);
        if (QString::fromLatin1(mp.name()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        Prop p;
        p.get = [o, mp] { return mp.read(o); };
        if (mp.isWritable())
            p.set = [o, mp](const QVariant& v) { mp.write(o, v); };
        if (mp.isEnumType()) {
            const QMetaEnum e = mp.enumerator();
            p.kind = e.isFlag() ? TPropKind::Set : TPropKind::Enumeration;
            for (int k = 0; k < e.keyCount(); ++k)
                if (e.value(k) == p.enumNames.size())
                    p.enumNames << QString::fromLatin1(e.key(k));
            p.get = [o, mp] { return QVariant(qint64(mp.read(o).toInt())); };
            if (mp.isWritable())
                p.set = [o, mp](const QVariant& v) { mp.write(o, int(v.toLongLong())); };
            return p;
        }
        switch (mp.metaType().id()) {
        case QMetaType::Bool:
            return boolProp([o, mp] { return mp.read(o).toBool(); },
                            mp.isWritable() ? std::function<void(bool)>([o, mp](bool v) { mp.write(o, v); })
                                            : std::function<void(bool)>());
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::UChar:
        case QMetaType::SChar: p.kind = TPropKind::Integer; break;
        case QMetaType::QChar: p.kind = TPropKind::Char; break;
        case QMetaType::Double:
        case QMetaType::Float: p.kind = TPropKind::Float; break;
        case QMetaType::QString:
        case QMetaType::QByteArray: p.kind = TPropKind::String; break;
        case QMetaType::QStringList:
            p.kind = TPropKind::Class;
            p.strings = true;
            break;
        case QMetaType::QColor:
            return colorProp([o, mp] { return mp.read(o).value<QColor>(); },
                             [o, mp](const QColor& c) { mp.write(o, c); });
        default: p.kind = TPropKind::Variant; break;
        }
        return p;
    }
    const QByteArray dynamic = name.toLatin1();
    if (o->dynamicPropertyNames().contains(dynamic)) {
        Prop p;
        const QVariant v = o->property(dynamic.constData());
        p.kind = v.metaType().id() == QMetaType::QString ? TPropKind::String : TPropKind::Variant;
        p.get = [o, dynamic] { return o->property(dynamic.constData()); };
        p.set = [o, dynamic](const QVariant& value) { o->setProperty(dynamic.constData(), value); };
        return p;
    }
    return std::nullopt;
}

std::optional<Prop> widgetProp(QObject* o, QWidget* w, const QString& n)
{
    if (n == QLatin1String("caption")) {
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            return stringProp([b] { return b->text(); }, [b](const QString& v) { b->setText(v); });
        if (auto* l = qobject_cast<QLabel*>(o))
            return stringProp([l] { return l->text(); }, [l](const QString& v) { l->setText(v); });
        if (auto* g = qobject_cast<QGroupBox*>(o))
            return stringProp([g] { return g->title(); }, [g](const QString& v) { g->setTitle(v); });
        if (auto* m = qobject_cast<QMenu*>(o))
            return stringProp([m] { return m->title(); }, [m](const QString& v) { m->setTitle(v); });
        if (QTabWidget* tabs = tabWidgetOfPage(w))
            return stringProp([tabs, w] { return tabs->tabText(tabs->indexOf(w)); },
                              [tabs, w](const QString& v) { tabs->setTabText(tabs->indexOf(w), v); });
        if (w->isWindow())
            return stringProp([w] { return w->windowTitle(); }, [w](const QString& v) { w->setWindowTitle(v); });
        return std::nullopt;
    }
    if (n == QLatin1String("hint"))
        return stringProp([w] { return w->toolTip(); }, [w](const QString& v) { w->setToolTip(v); });
    if (n == QLatin1String("text")) {
        if (auto* e = qobject_cast<QLineEdit*>(o))
            return stringProp([e] { return e->text(); }, [e](const QString& v) { e->setText(v); });
        if (auto* c = qobject_cast<QComboBox*>(o))
            return stringProp([c] { return c->currentText(); },
                              [c](const QString& v) {
                                  if (c->isEditable())
                                      c->setEditText(v);
                                  else
                                      c->setCurrentIndex(c->findText(v));
                              });
        if (auto* e = qobject_cast<QPlainTextEdit*>(o))
            return stringProp([e] { return e->toPlainText(); }, [e](const QString& v) { e->setPlainText(v); });
        if (auto* e = qobject_cast<QTextEdit*>(o))
            return stringProp([e] { return e->toPlainText(); }, [e](const QString& v) { e->setPlainText(v); });
        return std::nullopt;
    }
    if (n == QLatin1String("visible"))
        return boolProp([w] { return w->isWindow() ? w->isVisible() : !w->isHidden(); },
                        [w](bool v) { w->setVisible(v); });
    if (n == QLatin1String("enabled"))
        return boolProp([w] { return !w->testAttribute(Qt::WA_Disabled); }, [w](bool v) { w->setEnabled(v); });
    if (n == QLatin1String("readonly")) {
        if (auto* e = qobject_cast<QLineEdit*>(o))
            return boolProp([e] { return e->isReadOnly(); }, [e](bool v) { e->setReadOnly(v); });
        if (auto* e = qobject_cast<QPlainTextEdit*>(o))
            return boolProp([e] { return e->isReadOnly(); }, [e](bool v) { e->setReadOnly(v); });
        if (auto* e = qobject_cast<QTextEdit*>(o))
            return boolProp([e] { return e->isReadOnly(); }, [e](bool v) { e->setReadOnly(v); });
        if (auto* e = qobject_cast<QAbstractSpinBox*>(o))
            return boolProp([e] { return e->isReadOnly(); }, [e](bool v) { e->setReadOnly(v); });
        return std::nullopt;
    }
    if (n == QLatin1String("left"))
        return intProp([w] { return qint64(w->x()); }, [w](qint64 v) { w->move(int(v), w->y()); });
    if (n == QLatin1String("top"))
        return intProp([w] { return qint64(w->y()); }, [w](qint64 v) { w->move(w->x(), int(v)); });
    if (n == QLatin1String("width"))
        return intProp([w] { return qint64(w->width()); }, [w](qint64 v) { w->resize(int(v), w->height()); });
    if (n == QLatin1String("height"))
        return intProp([w] { return qint64(w->height()); }, [w](qint64 v) { w->resize(w->width(), int(v)); });
    if (n == QLatin1String("color"))
        return colorProp([w] { return w->palette().color(w->backgroundRole()); },
                         [w](const QColor& c) {
                             QPalette p = w->palette();
                             p.setColor(w->backgroundRole(), c);
                             p.setColor(QPalette::Base, c);
                             w->setPalette(p);
                             w->setAutoFillBackground(true);
                         });
    if (n == QLatin1String("font")) {
        Prop p;
        p.kind = TPropKind::Class;
        p.child = Target{TargetKind::Font, w, -1};
        return p;
    }
    if (n == QLatin1String("titlefont")) {
        QHeaderView* header = nullptr;
        if (auto* table = qobject_cast<QTableView*>(o))
            header = table->horizontalHeader();
        else if (auto* tree = qobject_cast<QTreeView*>(o))
            header = tree->header();
        if (!header)
            return std::nullopt;
        Prop p;
        p.kind = TPropKind::Class;
        p.child = Target{TargetKind::Font, header, -1};
        return p;
    }
    if (n == QLatin1String("parentfont"))
        return boolProp([w] { return !w->testAttribute(Qt::WA_SetFont); },
                        [w](bool v) {
                            if (v) {
                                w->setFont(QFont());
                            } else {
                                const QFont own = w->font();
                                w->setFont(own);
                                w->setAttribute(Qt::WA_SetFont, true);
                            }
                        });
    if (n == QLatin1String("tabvisible")) {
        if (QTabWidget* tabs = tabWidgetOfPage(w))
            return boolProp([tabs, w] { return tabs->isTabVisible(tabs->indexOf(w)); },
                            [tabs, w](bool v) { tabs->setTabVisible(tabs->indexOf(w), v); });
        return std::nullopt;
    }
    if (n == QLatin1String("items")) {
        if (auto* c = qobject_cast<QComboBox*>(o))
            return stringsProp([c] { return comboItems(c); },
                               [c](const QStringList& items) {
                                   const int index = c->currentIndex();
                                   const QString text = c->currentText();
                                   const QSignalBlocker quiet(c);
                                   c->clear();
                                   c->addItems(items);
                                   c->setCurrentIndex(index < items.size() ? index : -1);
                                   if (c->isEditable() && index < 0)
                                       c->setEditText(text);
                               });
        if (auto* l = qobject_cast<QListWidget*>(o)) {
            Prop p = stringsProp(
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
                    l->setCurrentRow(row < items.size() ? row : -1);
                });
            p.count = [l] { return l->count(); };
            p.item = [l](int i) { return std::optional<Target>(Target{TargetKind::ListItem, l, i}); };
            return p;
        }
        if (auto* tree = qobject_cast<QTreeWidget*>(o))
            return collection([tree] { return int(nodesInOrder(tree).size()); },
                              [tree](int i) {
                                  return std::optional<Target>(Target{TargetKind::TreeNode, tree, i});
                              });
        return std::nullopt;
    }
    if (n == QLatin1String("lines")) {
        auto lines = [](const QString& text) { return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')); };
        if (auto* e = qobject_cast<QPlainTextEdit*>(o))
            return stringsProp([e, lines] { return lines(e->toPlainText()); },
                               [e](const QStringList& v) { e->setPlainText(v.join(QLatin1Char('\n'))); });
        if (auto* e = qobject_cast<QTextEdit*>(o))
            return stringsProp([e, lines] { return lines(e->toPlainText()); },
                               [e](const QStringList& v) { e->setPlainText(v.join(QLatin1Char('\n'))); });
        return std::nullopt;
    }
    if (n == QLatin1String("style")) {
        if (auto* c = qobject_cast<QComboBox*>(o)) {
            Prop p;
            p.kind = TPropKind::Enumeration;
            p.enumNames = kComboStyles;
            p.get = [c] {
                const QVariant stored = c->property(kComboStyleProperty);
                return QVariant(stored.isValid() ? stored.toLongLong() : qint64(c->isEditable() ? 0 : 2));
            };
            p.set = [c](const QVariant& v) {
                const qint64 style = v.toLongLong();
                if (style < 0 || style >= kComboStyles.size())
                    return;
                const int index = c->currentIndex();
                c->setProperty(kComboStyleProperty, style);
                c->setEditable(style == 0 || style == 1);
                c->setCurrentIndex(index);
            };
            return p;
        }
        return std::nullopt;
    }
    if (n == QLatin1String("panels")) {
        if (auto* bar = qobject_cast<QStatusBar*>(o))
            return collection([bar] { return int(panelsOf(bar).size()); },
                              [bar](int i) {
                                  return std::optional<Target>(Target{TargetKind::Panel, bar, i});
                              });
        return std::nullopt;
    }
    if (n == QLatin1String("columns")) {
        if (auto* tree = qobject_cast<QTreeWidget*>(o))
            return collection([tree] { return tree->columnCount(); },
                              [tree](int i) {
                                  return std::optional<Target>(Target{TargetKind::Column, tree, i});
                              });
        if (auto* table = qobject_cast<QTableWidget*>(o))
            return collection([table] { return table->columnCount(); },
                              [table](int i) {
                                  return std::optional<Target>(Target{TargetKind::Column, table, i});
                              });
        return std::nullopt;
    }
    if (n == QLatin1String("itemindex")) {
        if (auto* c = qobject_cast<QComboBox*>(o))
            return intProp([c] { return qint64(c->currentIndex()); }, [c](qint64 v) { c->setCurrentIndex(int(v)); });
        if (auto* l = qobject_cast<QListWidget*>(o))
            return intProp([l] { return qint64(l->currentRow()); }, [l](qint64 v) { l->setCurrentRow(int(v)); });
        return std::nullopt;
    }
    if (n == QLatin1String("checked")) {
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            return boolProp([b] { return b->isChecked(); }, [b](bool v) { b->setChecked(v); });
        return std::nullopt;
    }
    if (n == QLatin1String("imename"))
        // Input-method names have no meaning here; the property exists so that clearing it is harmless.
        return stringProp([w] { return w->property("qrvImeName").toString(); },
                          [w](const QString& v) { w->setProperty("qrvImeName", v); });
    return std::nullopt;
}

std::optional<Prop> objectProp(QObject* o, const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("name"))
        return stringProp([o] { return o->objectName(); }, [o](const QString& v) { o->setObjectName(v); });
    if (auto* w = qobject_cast<QWidget*>(o)) {
        if (auto p = widgetProp(o, w, n))
            return p;
    } else if (auto* a = qobject_cast<QAction*>(o)) {
        if (n == QLatin1String("caption"))
            return stringProp([a] { return a->text(); }, [a](const QString& v) { a->setText(v); });
        if (n == QLatin1String("hint"))
            return stringProp([a] { return a->toolTip(); }, [a](const QString& v) { a->setToolTip(v); });
        if (n == QLatin1String("visible"))
            return boolProp([a] { return a->isVisible(); }, [a](bool v) { a->setVisible(v); });
        if (n == QLatin1String("enabled"))
            return boolProp([a] { return a->isEnabled(); }, [a](bool v) { a->setEnabled(v); });
    }
    return metaProp(o, name);
}

std::optional<Prop> propOf(const Target& t, const QString& name)
{
    if (!t.object || name.isEmpty())
        return std::nullopt;
    switch (t.kind) {
    case TargetKind::Object: return objectProp(t.object, name);
    case TargetKind::Font: return fontProp(static_cast<QWidget*>(t.object), name);
    case TargetKind::Column: return columnProp(t.object, t.index, name);
    default: return itemProp(t, name);
    }
}

// Splits "Items_3" into ("Items", 3); a segment without a numeric suffix has index -1.
std::pair<QString, int> splitSegment(const QString& segment)
{
    const int bar = segment.lastIndexOf(QLatin1Char('_'));
    if (bar > 0) {
        bool ok = false;
        const int index = segment.mid(bar + 1).toInt(&ok);
        if (ok && index >= 0)
            return {segment.left(bar), index};
    }
    return {segment, -1};
}

// One line of a string list; writing beyond its end pads it with empty lines.
Prop lineOf(const Prop& list, int index)
{
    Prop p;
    p.kind = TPropKind::String;
    p.get = [list, index] { return QVariant(list.get().toStringList().value(index)); };
    p.set = [list, index](const QVariant& v) {
        QStringList lines = list.get().toStringList();
        while (lines.size() <= index)
            lines << QString();
        lines[index] = v.toString();
        list.set(lines);
    };
    return p;
}

std::optional<Prop> resolve(const QObject* component, const QString& path)
{
    if (!component || path.trimmed().isEmpty())
        return std::nullopt;
    Target target{TargetKind::Object, const_cast<QObject*>(component), -1};
    const QStringList segments = path.trimmed().split(QLatin1Char('.'));
    for (int s = 0; s < segments.size(); ++s) {
        const bool last = s == segments.size() - 1;
        const auto [name, index] = splitSegment(segments[s]);
        const std::optional<Prop> prop = propOf(target, name);
        if (!prop)
            return std::nullopt;
        const bool indexed = index >= 0;
        if (last) {
            if (!indexed)
                return prop;
            if (prop->strings)
                return lineOf(*prop, index);
            return std::nullopt;
        }
        if (indexed) {
            if (!prop->item || !prop->count || index >= prop->count())
                return std::nullopt;
            const std::optional<Target> next = prop->item(index);
            if (!next)
                return std::nullopt;
            target = *next;
        } else if (prop->child) {
            target = *prop->child;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool isOrdinal(TPropKind k)
{
    return k == TPropKind::Integer || k == TPropKind::Char || k == TPropKind::Enumeration || k == TPropKind::Set;
}

} // namespace

QStringList CjkFamilies(const QString& name, int charset)
{
    return {name, charset == 136 ? QStringLiteral("Noto Sans CJK TC") : QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("Noto Sans CJK SC")};
}

bool IsPublishedProp(const QObject* component, const QString& name)
{
    return resolve(component, name).has_value();
}

TPropKind PropType(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    return p ? p->kind : TPropKind::None;
}

QString GetStrProp(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    if (!p || (p->kind != TPropKind::String && p->kind != TPropKind::Char))
        return QString();
    return p->get().toString();
}

qint64 GetOrdProp(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    if (!p || !isOrdinal(p->kind))
        return 0;
    const QVariant v = p->get();
    return v.metaType().id() == QMetaType::QChar ? qint64(v.toChar().unicode()) : v.toLongLong();
}

void SetStrProp(QObject* component, const QString& name, const QString& value)
{
    const auto p = resolve(component, name);
    if (p && p->set && (p->kind == TPropKind::String || p->kind == TPropKind::Char))
        p->set(p->kind == TPropKind::Char ? QVariant(value.isEmpty() ? QChar() : value.front()) : QVariant(value));
}

void SetOrdProp(QObject* component, const QString& name, qint64 value)
{
    const auto p = resolve(component, name);
    if (p && p->set && isOrdinal(p->kind))
        p->set(p->kind == TPropKind::Char ? QVariant(QChar(char16_t(value))) : QVariant(value));
}

QString GetPropValue(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    if (!p || !p->get)
        return QString();
    const QVariant v = p->get();
    if (p->strings)
        return v.toStringList().join(QLatin1Char('\n'));
    if (p->kind == TPropKind::Enumeration) {
        const qint64 n = v.toLongLong();
        return n >= 0 && n < p->enumNames.size() ? p->enumNames.at(int(n)) : QString::number(n);
    }
    if (p->kind == TPropKind::Class)
        return QString();
    return v.toString();
}

void SetPropValue(QObject* component, const QString& name, const QString& value)
{
    const auto p = resolve(component, name);
    if (!p || !p->set)
        return;
    bool ok = false;
    switch (p->kind) {
    case TPropKind::String:
    case TPropKind::Variant: p->set(value); return;
    case TPropKind::Char:
        if (!value.isEmpty())
            p->set(QVariant(value.front()));
        return;
    case TPropKind::Integer:
    case TPropKind::Set: {
        const std::optional<qint64> n = colorFromText(value);
        if (n)
            p->set(*n);
        return;
    }
    case TPropKind::Enumeration: {
        for (int i = 0; i < p->enumNames.size(); ++i)
            if (p->enumNames.at(i).compare(value.trimmed(), Qt::CaseInsensitive) == 0) {
                p->set(qint64(i));
                return;
            }
        const qint64 n = value.trimmed().toLongLong(&ok);
        if (ok && (p->enumNames.isEmpty() || (n >= 0 && n < p->enumNames.size())))
            p->set(n);
        return;
    }
    case TPropKind::Float: {
        const double d = value.trimmed().toDouble(&ok);
        if (ok)
            p->set(d);
        return;
    }
    case TPropKind::Class:
        if (p->strings) {
            QString text = value;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            p->set(text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
        }
        return;
    case TPropKind::None: return;
    }
}

bool GetStringsProp(const QObject* component, const QString& name, QStringList* lines)
{
    const auto p = resolve(component, name);
    if (!p || !p->strings)
        return false;
    if (lines)
        *lines = p->get().toStringList();
    return true;
}

void SetStringsProp(QObject* component, const QString& name, const QStringList& lines)
{
    const auto p = resolve(component, name);
    if (p && p->strings && p->set)
        p->set(lines);
}

int CollectionCount(const QObject* component, const QString& name)
{
    const auto p = resolve(component, name);
    return p && p->count ? p->count() : 0;
}

namespace {

// Qt's inner parts carry "qt_" names; of those only the page stack of a tab widget and the
// viewport of a scroll area hold components of the form.
bool holdsComponents(const QObject* o)
{
    const QString name = o->objectName();
    if (!name.startsWith(QLatin1String("qt_")))
        return true;
    return qobject_cast<const QStackedWidget*>(o) || name == QLatin1String("qt_scrollarea_viewport");
}

void collectComponents(const QObject* parent, QList<QObject*>& components)
{
    for (QObject* o : parent->children()) {
        const QString name = o->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            components << o;
        if (holdsComponents(o))
            collectComponents(o, components);
    }
}

} // namespace

QList<QObject*> OwnedComponents(const QObject* owner)
{
    QList<QObject*> components;
    if (owner)
        collectComponents(owner, components);
    return components;
}

} // namespace qrv
