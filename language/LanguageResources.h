#pragma once

#include "language/CodeConverter.h"

#include <QByteArray>
#include <QString>

namespace pugi {
class xml_document;
}

namespace qrv {

// The language folder a UI code page selects: "CHS" for 936, "CHT" for 950, "ENG" for 437, empty for any other.
QString LanguageFolderName(const QString& uiCodePage);

// Where the language packages of the configured UI code page lie: "<installation>/MultiLanguage/<folder>/", the
// installation being the client's (or the server's for dtServer). Empty when the code page selects no folder or
// the folder does not exist, so that packages are then looked for in the current directory.
QString LanguageFolder(TDesignType designType = TDesignType::dtClient);

// The package file of a class: language folder + class name + ".Lng"; empty for an empty class name.
QString LanguagePackagePath(const QString& className, TDesignType designType = TDesignType::dtClient);

// Parses a whole package into `document`. Packages are UTF-8 (or UTF-16 with a byte-order mark); one whose
// declaration names GB2312, GBK, GB18030 or Big5 is read in that code page. On failure answers false with the
// parser's reason and position in `error`, and `document` is left empty.
bool LoadLanguageDocument(const QByteArray& content, pugi::xml_document* document, QString* error);

// True when `name` is a plain XML name (no prefix), so that an XPath step built from it selects elements of
// exactly that name and cannot change the expression around it.
bool IsXPathName(const QString& name);

// The message text `key` of the package `section` (a class name): the attribute "Msg" of the first element named
// `key` anywhere in the package. Without such a text, or on any failure to read the package, the answer is
// `defaultText`, passed through the converter's display conversion first when `convertDefault` is set and a
// converter is given. Never raises; answers whether the package gave the text.
bool GetResText(const QString& section, const QString& key, QString* text, bool convertDefault,
                const QString& defaultText, const TCodeConverter* converter,
                TDesignType designType = TDesignType::dtClient);

} // namespace qrv
