/*
 * Reads single values out of XML text with pugixml. LoadXmlText parses the text's UTF-8 bytes into
 * a document, XmlValue builds an XPath from the name and optional path, and textOf turns the
 * selection into text. Every failure, whether a parse, a selection or a query error, returns the
 * caller's default.
 */
#include "config/XmlValues.h"

namespace qrv {

namespace {

// An element's text is the text of everything below it, as the documents' readers see it.
QString textOf(const pugi::xpath_node& selected)
{
    // An attribute selection gives its value, and a text or CDATA node gives its own value. Any
    // other node gives all its descendant text nodes joined in document order.
    if (selected.attribute())
        return QString::fromUtf8(selected.attribute().value());
    QString text;
    const pugi::xml_node node = selected.node();
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return QString::fromUtf8(node.value());
    for (const pugi::xpath_node& part : node.select_nodes(".//text()"))
        text += QString::fromUtf8(part.node().value());
    return text;
}

} // namespace

std::unique_ptr<pugi::xml_document> LoadXmlText(const QString& text)
{
    auto document = std::make_unique<pugi::xml_document>();
    const QByteArray utf8 = text.toUtf8();
    // reset discards whatever the failed parse built, leaving a document without a document
    // element.
    if (!document->load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        document->reset();
    return document;
}

QString XmlValue(const QString& xml, const QString& name, const QString& path, const QString& defaultValue)
{
    const std::unique_ptr<pugi::xml_document> document = LoadXmlText(xml);
    const pugi::xml_node root = document->document_element();
    if (!root)
        return defaultValue;
    // Example: path "Header" and name "Id" give "Header/@Id". A blank path uses the name as the
    // whole XPath, evaluated relative to the document element.
    const QString query = path.trimmed().isEmpty() ? name : path + QStringLiteral("/@") + name;
    // pugixml throws xpath_exception for an invalid query when built with exceptions, and such a
    // query falls back to the default.
    try {
        const pugi::xpath_node selected = root.select_node(query.toUtf8().constData());
        if (!selected)
            return defaultValue;
        return textOf(selected);
    } catch (const pugi::xpath_exception&) {
        return defaultValue;
    }
}

} // namespace qrv
