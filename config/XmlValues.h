#pragma once

#include <QString>

#include <pugixml.hpp>

#include <memory>

namespace qrv {

// The document of an XML text; a text that does not parse gives an empty document.
std::unique_ptr<pugi::xml_document> LoadXmlText(const QString& text);

// The text of one node under the document element of `xml`: with a path, the attribute `name` of the element the
// path selects; without one, the node `name` selects. `defaultValue` when the text does not parse, nothing is
// selected or the selection is no valid path.
QString XmlValue(const QString& xml, const QString& name, const QString& path, const QString& defaultValue);

} // namespace qrv
