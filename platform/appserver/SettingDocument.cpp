/*
 * Reads and writes a setting stored as XML text: Parse keeps the first element as the root with
 * its attributes and takes each direct child as a name and its text, and Write produces the same
 * shape again, without an XML declaration.
 */
#include "platform/appserver/SettingDocument.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace qrv::appserver {

SettingDocument SettingDocument::Parse(const QString& text)
{
    SettingDocument doc;
    QXmlStreamReader xml(text);
    if (!xml.readNextStartElement())
        return {};
    doc.root = xml.name().toString();
    doc.attributes = xml.attributes();
    while (xml.readNextStartElement()) {
        const QString name = xml.name().toString();
        doc.children.append({name, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
    }
    // Reading on to the end makes a fault after the last child, such as an unclosed root, show in
    // hasError, so such a text also gives the empty document.
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return {};
    return doc;
}

QString SettingDocument::Write() const
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement(root);
    xml.writeAttributes(attributes);
    for (const auto& [name, value] : children)
        xml.writeTextElement(name, value);
    xml.writeEndElement();
    return text;
}

} // namespace qrv::appserver
