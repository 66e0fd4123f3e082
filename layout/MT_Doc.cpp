/*
 * Holds one user layout document (pugixml) and applies it to forms and grids. The root keeps a
 * Components element whose Component children, keyed by ID, hold one child element per property,
 * and elements named after grids whose Field children, keyed by ID, do the same for grid fields. A
 * document comes from the constructor's default, from LoadXml or CreateFromXml, or from
 * FromServerText. Each of these ends in resolve, which caches the root and Components nodes that
 * every Apply and Get method starts from. Values pass through toClient before use, and setProperty
 * sets each one by its property kind, then acts on a few special names.
 */
#include "layout/MT_Doc.h"

#include "language/CodeConverter.h"
#include "platform/automation/Exceptions.h"
#include "platform/widgets/NamedProperty.h"

#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace qrv {

namespace {

// Element and attribute names of the layout; hasName compares them byte for byte, so case matters.
const char* const kComponents = "Components";
const char* const kComponent = "Component";
const char* const kField = "Field";
const char* const kId = "ID";

QString fromUtf8(const pugi::char_t* text)
{
    return QString::fromUtf8(text);
}

// Only element nodes match, so text or comment nodes with a coinciding value are never taken.
bool hasName(const pugi::xml_node& node, const QByteArray& name)
{
    return node.type() == pugi::node_element && name == node.name();
}

// A missing ID attribute reads as the empty text.
QString idOf(const pugi::xml_node& element)
{
    return fromUtf8(element.attribute(kId).value());
}

// The text of an element with everything below it, as a DOM gives it; walked without recursion because a
// document from outside may nest arbitrarily deep.
QString elementText(const pugi::xml_node& element)
{
    QString text;
    pugi::xml_node node = element.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
            text += fromUtf8(node.value());
        // Descends first, so the text is gathered in document order: <a>x<b>y</b>z</a> gives
        // "xyz".
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs back until some ancestor below `element` has a next sibling; reaching `element`
        // itself ends the walk.
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node == element)
            break;
        node = node.next_sibling();
    }
    return text;
}

// The child elements of a node of one name, taken before anything acts on them.
std::vector<pugi::xml_node> childrenNamed(const pugi::xml_node& parent, const char* name)
{
    std::vector<pugi::xml_node> found;
    const QByteArray wanted(name);
    for (pugi::xml_node child : parent.children())
        if (hasName(child, wanted))
            found.push_back(child);
    return found;
}

// Integer settings are written the way the suite's documents store them: decimal, or hexadecimal after "$".
std::optional<qint64> toInteger(const QString& value)
{
    // "$1F" gives 31, " 12 " gives 12; "$" alone, "abc" or an empty text give no value.
    const QString text = value.trimmed();
    bool ok = false;
    const qint64 n = text.startsWith(QLatin1Char('$')) ? text.mid(1).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::unique_ptr<pugi::xml_document> defaultDocument()
{
    // The document an empty or unreadable layout falls back to: an MT_User root with empty
    // CompanyID and ProgID and an empty Components element, so resolve always finds both nodes.
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_node declaration = doc->append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "GB2312";
    doc->append_child(pugi::node_comment).set_value(QStringLiteral(" VorelERP用户设置 ").toUtf8().constData());
    pugi::xml_node root = doc->append_child("MT_User");
    root.append_attribute("CompanyID") = "";
    root.append_attribute("ProgID") = "";
    root.append_child(kComponents);
    return doc;
}

// The text arrives already decoded, so the encoding its declaration names says nothing about its bytes.
std::unique_ptr<pugi::xml_document> parse(const QString& xml)
{
    // A NUL cannot occur in XML; the parser would silently stop reading there.
    if (const qsizetype nul = xml.indexOf(QChar(0)); nul >= 0)
        throw Exception(QStringLiteral("The layout document cannot be read: NUL character at position %1").arg(nul));
    // Re-encoded as UTF-8 and parsed as such, whatever encoding the declaration names.
    const QByteArray bytes = xml.toUtf8();
    auto doc = std::make_unique<pugi::xml_document>();
    // Declarations and comments are kept as nodes so they survive into Xml(); parse_fragment is
    // what lets the check below see stray top-level text instead of a parse failure.
    const pugi::xml_parse_result result =
        doc->load_buffer(bytes.constData(), size_t(bytes.size()),
                         pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_fragment,
                         pugi::encoding_utf8);
    if (!result)
        throw Exception(QStringLiteral("The layout document cannot be read: %1 at byte %2")
                            .arg(QString::fromUtf8(result.description()))
                            .arg(qint64(result.offset)));
    // The parser takes fragments and drops text around the root; a document has exactly one root and nothing else.
    int elements = 0;
    // A declaration is allowed only as the very first node; comments may stand anywhere at the
    // top.
    for (pugi::xml_node node : doc->children()) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_element)
            ++elements;
        else if (type == pugi::node_pcdata || type == pugi::node_cdata ||
                 (type == pugi::node_declaration && node != doc->first_child()))
            throw Exception(QStringLiteral("The layout document cannot be read: content outside the document element"));
    }
    // A text holding only a comment (0 elements) is refused as well as one with two roots.
    if (elements != 1)
        throw Exception(QStringLiteral("The layout document cannot be read: %1 document elements").arg(elements));
    return doc;
}

// The window a component belongs to; for components outside any window, the top of their owner chain.
QObject* ownerFormOf(QObject* component)
{
    // `top` trails the walk, so it ends as the last ancestor that has no parent.
    QObject* top = component;
    for (QObject* o = component; o; o = o->parent()) {
        if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
            return w;
        top = o;
    }
    return top;
}

// Moves a control to another parent where it keeps its place and its own visibility.
void moveTo(QWidget* control, QWidget* target)
{
    // No target (an unknown page name) or the current parent leaves the control where it is.
    if (!target || target == control->parentWidget())
        return;
    // A control can never go inside itself.
    for (const QWidget* w = target; w; w = w->parentWidget())
        if (w == control)
            return;
    // Geometry is relative to the parent, so the same rectangle is reapplied inside the new one.
    // Only a control hidden on purpose stays hidden; any other is shown again, because setParent
    // hides a widget.
    const QRect geometry = control->geometry();
    const bool hidden = control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide);
    control->setParent(target);
    control->setGeometry(geometry);
    if (!hidden)
        control->show();
}

} // namespace

// resolve caches root and Components of the default document.
TMT_Doc::TMT_Doc() : document_(defaultDocument())
{
    resolve();
}

TMT_Doc::~TMT_Doc() = default;

// Raises the same Exception as LoadXml for unreadable text.
std::unique_ptr<TMT_Doc> TMT_Doc::CreateFromXml(const QString& xml)
{
    auto doc = std::make_unique<TMT_Doc>();
    doc->LoadXml(xml);
    return doc;
}

// Raises no Exception of that kind: an empty text gives the default document with `reason`
// cleared, an unreadable one the default document with the parser's message in `reason`.
std::unique_ptr<TMT_Doc> TMT_Doc::FromServerText(const QString& text, QString* reason)
{
    if (reason)
        reason->clear();
    if (!text.isEmpty()) {
        try {
            return CreateFromXml(text);
        } catch (const Exception& e) {
            if (reason)
                *reason = e.Message();
        }
    }
    return std::make_unique<TMT_Doc>();
}

// Parsed into a fresh document that replaces the current one only when all checks pass, so a
// failed load leaves the old document and its cached nodes in use. A missing Components element is
// created rather than refused.
void TMT_Doc::LoadXml(const QString& xml)
{
    std::unique_ptr<pugi::xml_document> fresh = parse(xml);
    const pugi::xml_node root = fresh->document_element();
    if (!FindChild(root, QString::fromLatin1(kComponents), true))
        throw Exception(QStringLiteral("The layout document cannot be read: no room for its components"));
    document_ = std::move(fresh);
    resolve();
}

// Must follow every replacement of document_, since root_ and components_ point into the document
// they came from.
void TMT_Doc::resolve()
{
    root_ = document_->document_element();
    components_ = FindChild(root_, QString::fromLatin1(kComponents), true);
}

// Saved as unindented UTF-8 without the declaration; the bytes are gathered in memory and decoded
// once.
QString TMT_Doc::Xml() const
{
    struct Writer : pugi::xml_writer {
        QByteArray bytes;
        void write(const void* data, size_t size) override
        {
            bytes.append(static_cast<const char*>(data), qsizetype(size));
        }
    } writer;
    document_->save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return QString::fromUtf8(writer.bytes);
}

// A null parent or empty name gives a null node, which later calls pass through unharmed. The
// first match in document order wins; with `create`, a new element is appended as the last child.
pugi::xml_node TMT_Doc::FindChild(pugi::xml_node parent, const QString& name, bool create)
{
    if (!parent || name.isEmpty())
        return {};
    const QByteArray wanted = name.toUtf8();
    for (pugi::xml_node child : parent.children())
        if (hasName(child, wanted))
            return child;
    return create ? parent.append_child(wanted.constData()) : pugi::xml_node();
}

// The first element of that name whose ID equals `id` wins; an empty `id` matches an element
// without an ID attribute. A created element always carries the ID attribute, even an empty one.
pugi::xml_node TMT_Doc::FindById(pugi::xml_node parent, const QString& elementName, bool create, const QString& id)
{
    if (!parent || elementName.isEmpty())
        return {};
    const QByteArray wanted = elementName.toUtf8();
    const QByteArray wantedId = id.toUtf8();
    // The ID is compared as it is: any quote it holds needs no escaping.
    for (pugi::xml_node child : parent.children())
        if (hasName(child, wanted) && wantedId == child.attribute(kId).value())
            return child;
    if (!create)
        return {};
    pugi::xml_node element = parent.append_child(wanted.constData());
    element.append_attribute(kId) = wantedId.constData();
    return element;
}

// Without a converter the text is used unchanged.
QString TMT_Doc::toClient(const QString& text) const
{
    return converter_ ? converter_->TextToUi(text) : text;
}

// An ID equal to the form's own name selects the form; otherwise the first descendant object of
// that name, searched recursively.
QObject* TMT_Doc::componentOf(QObject* form, const pugi::xml_node& element) const
{
    const QString id = idOf(element);
    if (id == form->objectName())
        return form;
    // An empty name would match any child at all.
    return id.isEmpty() ? nullptr : form->findChild<QObject*>(id);
}

// Components with no matching object are skipped; each child element's name is the property and
// its whole text the value.
void TMT_Doc::ApplyToForm(QObject* form)
{
    if (!form)
        return;
    for (const pugi::xml_node& element : childrenNamed(components_, kComponent)) {
        QObject* component = componentOf(form, element);
        if (!component)
            continue;
        for (pugi::xml_node setting : element.children()) {
            if (setting.type() != pugi::node_element)
                continue;
            setProperty(form, component, fromUtf8(setting.name()), toClient(elementText(setting)));
        }
    }
}

// Only settings named DefaultText, in any case, are used, and an empty text never overwrites the
// box.
void TMT_Doc::ApplyDefaults(QObject* container)
{
    if (!container)
        return;
    for (const pugi::xml_node& element : childrenNamed(components_, kComponent)) {
        QObject* component = componentOf(container, element);
        auto* box = dynamic_cast<TDataAwareComboBox*>(component);
        // Defaults go only through boxes the user can see on the page and that have a record to write to.
        if (!box || GetOrdProp(component, QStringLiteral("Visible")) == 0 ||
            GetOrdProp(component, QStringLiteral("Left")) <= 0 || !box->HasDataSet())
            continue;
        for (pugi::xml_node setting : element.children()) {
            if (setting.type() != pugi::node_element ||
                fromUtf8(setting.name()).toUpper() != QLatin1String("DEFAULTTEXT"))
                continue;
            const QString text = toClient(elementText(setting));
            if (!text.isEmpty())
                box->ForceFieldText(text);
        }
    }
}

// A grid without its element gives a null node, so the field list is empty and nothing happens.
// Only combo fields whose ID contains "UDF", with a non-empty trimmed default and a visible field,
// are filled.
void TMT_Doc::ApplyGridDefaults(TLayoutGrid& grid)
{
    const pugi::xml_node gridElement = FindChild(root_, grid.GridName(), false);
    for (const pugi::xml_node& element : childrenNamed(gridElement, kField)) {
        const QString id = idOf(element);
        if (!id.contains(QLatin1String("UDF")))
            continue;
        const pugi::xml_node controlType = FindChild(element, QStringLiteral("ControlType"), false);
        if (!controlType || toClient(elementText(controlType)) != QLatin1String("Combo"))
            continue;
        const pugi::xml_node defaultText = FindChild(element, QStringLiteral("DefaultText"), false);
        const QString text = defaultText ? toClient(elementText(defaultText)).trimmed() : QString();
        if (text.isEmpty())
            continue;
        const QObject* field = grid.FieldByName(id);
        if (field && GetOrdProp(field, QStringLiteral("Visible")) != 0)
            grid.ForceFieldText(id, text);
    }
}

void TMT_Doc::ApplyToGrid(TLayoutGrid& grid, const QString& name)
{
    const pugi::xml_node gridElement = FindChild(root_, name, false);
    if (!gridElement)
        return;
    // Setting Index reorders the fields, so the walk goes over the order they had at the start.
    const QStringList fieldNames = grid.FieldNames();
    // Filled during the first pass, which also sets Index once through SetProperty along with the
    // other settings.
    std::vector<std::pair<QString, QString>> indexes; // (Index value, field name)
    for (const QString& fieldName : fieldNames) {
        const pugi::xml_node element = FindById(gridElement, QString::fromLatin1(kField), false, fieldName);
        if (!element)
            continue;
        for (const pugi::xml_node& index : childrenNamed(element, "Index"))
            indexes.emplace_back(toClient(elementText(index)), fieldName);
        QObject* field = grid.FieldByName(fieldName);
        if (!field || grid.IsMemoField(field))
            continue;
        for (pugi::xml_node setting : element.children())
            if (setting.type() == pugi::node_element)
                SetProperty(field, fromUtf8(setting.name()), toClient(elementText(setting)));
    }
    // Column positions are settled last, in the text order of their values, whatever pass 1 did to the order.
    std::stable_sort(indexes.begin(), indexes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The sort compares texts, so "10" comes before "9": a field with Index 10 is placed first,
    // then the one with 9 moves it. Non-numeric values are skipped, and each field is looked up
    // again by name.
    for (const auto& [value, fieldName] : indexes) {
        QObject* field = grid.FieldByName(fieldName);
        if (const std::optional<qint64> n = toInteger(value); field && n)
            SetOrdProp(field, QStringLiteral("Index"), *n);
    }
}

// A missing Component or setting yields a null node at either step and the answer NotFound().
QString TMT_Doc::GetComponentValue(const QString& id, const QString& name) const
{
    const pugi::xml_node element =
        FindChild(FindById(components_, QString::fromLatin1(kComponent), false, id), name, false);
    return element ? toClient(elementText(element)) : NotFound();
}

QString TMT_Doc::GetFieldValue(const QString& gridName, const QString& fieldId, const QString& name) const
{
    const pugi::xml_node gridElement = FindChild(root_, gridName, false);
    const pugi::xml_node element =
        FindChild(FindById(gridElement, QString::fromLatin1(kField), false, fieldId), name, false);
    return element ? toClient(elementText(element)) : NotFound();
}

// `path` is an XPath evaluated from the root; a syntax error becomes an Exception. Matches are
// sorted into document order, non-elements dropped, and the last five characters of each ID joined
// by commas: "edtUDF01" gives "UDF01".
QString TMT_Doc::ListIds(const QString& path) const
{
    pugi::xpath_node_set selected;
    try {
        selected = root_.select_nodes(path.toUtf8().constData());
    } catch (const pugi::xpath_exception& e) {
        throw Exception(QStringLiteral("Invalid selection \"%1\": %2").arg(path, QString::fromUtf8(e.what())));
    }
    selected.sort();
    QStringList ids;
    for (const pugi::xpath_node& node : selected)
        if (node.node().type() == pugi::node_element)
            ids << idOf(node.node()).right(5);
    return ids.join(QLatin1Char(','));
}

// A substring test: "N", "FALSE", "F", "0" or "|" (in any case) are false, while "Y", "no" or "1"
// are true.
bool TMT_Doc::IsTrueText(const QString& value)
{
    // Every fragment of the list counts as false, but the empty text is no fragment.
    return value.isEmpty() || !QStringLiteral("N||FALSE||0").contains(value.toUpper());
}

// The form that Parent names are resolved against is found through the owner chain.
void TMT_Doc::SetProperty(QObject* component, const QString& name, const QString& value)
{
    if (component)
        setProperty(ownerFormOf(component), component, name, value);
}

void TMT_Doc::setProperty(QObject* form, QObject* component, const QString& name, const QString& value)
{
    // The kind-based setting happens first; the special names below act in addition, whatever the
    // kind was.
    switch (PropType(component, name)) {
    case TPropKind::Integer:
        // A value that is no number leaves the property alone rather than stopping the whole layout.
        if (const std::optional<qint64> n = toInteger(value))
            SetOrdProp(component, name, *n);
        break;
    case TPropKind::Char:
    case TPropKind::String: SetStrProp(component, name, value); break;
    // Enumerated properties are taken as Booleans: 1 for a true text, 0 otherwise.
    case TPropKind::Enumeration: SetOrdProp(component, name, IsTrueText(value) ? 1 : 0); break;
    default: break;
    }

    // Parent names the header or footer panel, either in the client's text or in English, or else
    // a page of pgHead by its name or caption; when several pages match, the last one wins.
    if (name == QLatin1String("Parent")) {
        auto* control = qobject_cast<QWidget*>(component);
        if (!control || !form || value.isEmpty())
            return;
        QWidget* target = nullptr;
        if (value == toClient(QStringLiteral("单头")) || value == QLatin1String("Header")) {
            target = form->findChild<QWidget*>(QStringLiteral("pnlHead"));
        } else if (value == toClient(QStringLiteral("单尾")) || value == QLatin1String("Tail")) {
            target = form->findChild<QWidget*>(QStringLiteral("pnlFoot"));
        } else if (auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pgHead"))) {
            for (int i = 0; i < pages->count(); ++i) {
                QWidget* page = pages->widget(i);
                if (page->objectName() == value || GetStrProp(page, QStringLiteral("Caption")) == value)
                    target = page;
            }
        }
        moveTo(control, target);
    } else if (name == QLatin1String("DCVisible")) {
        // Tab pages are hidden through TabVisible; other components through Visible.
        const QString visible = IsPublishedProp(component, QStringLiteral("TabVisible")) ? QStringLiteral("TabVisible")
                                                                                         : QStringLiteral("Visible");
        SetOrdProp(component, visible, IsTrueText(value) ? 1 : 0);
    } else if (name == QLatin1String("DisplayLabel")) {
        SetStrProp(component, QStringLiteral("Caption"), value);
    } else if (name == QLatin1String("Items")) {
        auto* box = dynamic_cast<TDataAwareComboBox*>(component);
        // Item lists apply only to combo boxes whose name contains "UDF"; the stored
        // CRLF-separated items are passed on separated by tabs.
        if (box && component->objectName().contains(QLatin1String("UDF"))) {
            QString items = value;
            items.replace(QLatin1String("\r\n"), QLatin1String("\t"));
            box->SetItemsText(items);
        }
    }
}

} // namespace qrv
