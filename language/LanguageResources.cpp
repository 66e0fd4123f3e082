/*
 * Finds the language folder and package files from the client or server configuration, parses
 * packages into pugixml documents, and reads single message texts from them. LanguageFolder and
 * LanguagePackagePath build the path. LoadLanguageDocument converts packages declared as GB or
 * Big5 to UTF-8 before parsing and reports parse errors with line and column. GetResText combines
 * these to look up a Msg attribute, falling back to a default.
 */
#include "language/LanguageResources.h"

#include "config/CadrelleINI.h"
#include "platform/os/CodePage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <pugixml.hpp>

namespace qrv {

namespace {

// The fixed table "936=CHS\r\n950=CHT\r\n437=ENG" of code pages and their language folders.
struct FolderEntry {
    const char* codePage;
    const char* folder;
};
constexpr FolderEntry kFolders[] = {{"936", "CHS"}, {"950", "CHT"}, {"437", "ENG"}};

// The code page a package's declaration names when it is one pugixml cannot read itself; 0 otherwise.
int declaredCodePage(const QByteArray& content)
{
    // Only the first 256 bytes, read as Latin-1, are searched for the declaration's encoding name.
    static const QRegularExpression declaration(
        QStringLiteral(R"(^\s*<\?xml[^>]*?encoding\s*=\s*["']([A-Za-z0-9._-]+)["'])"));
    const QRegularExpressionMatch match = declaration.match(QString::fromLatin1(content.left(256)));
    if (!match.hasMatch())
        return 0;
    // Names compare without case: encoding="GBK" gives 936, "Big5" gives 950, and UTF-8 or any
    // unlisted name gives 0, leaving detection to pugixml.
    const QString name = match.captured(1).toLower();
    if (name == QLatin1String("gb2312") || name == QLatin1String("gbk") || name == QLatin1String("cp936") ||
        name == QLatin1String("x-gbk"))
        return 936;
    if (name == QLatin1String("gb18030"))
        return 54936;
    if (name == QLatin1String("big5") || name == QLatin1String("cp950") || name == QLatin1String("big5-hkscs"))
        return 950;
    return 0;
}

// Line and column (both from 1) of a byte offset into UTF-8 text.
QString positionOf(const QByteArray& utf8, qsizetype offset)
{
    offset = qBound<qsizetype>(0, offset, utf8.size());
    const QByteArray before = utf8.left(offset);
    const qsizetype lineStart = before.lastIndexOf('\n') + 1;
    const qsizetype line = before.count('\n') + 1;
    const qsizetype column = QString::fromUtf8(before.mid(lineStart)).size() + 1;
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

bool isNameStart(char32_t c)
{
    return c == U'_' || QChar::isLetter(c);
}

bool isNameChar(char32_t c)
{
    return isNameStart(c) || QChar::isDigit(c) || c == U'-' || c == U'.' || c == U'\u00B7' || QChar::isMark(c) ||
           QChar::category(c) == QChar::Number_Letter;
}

} // namespace

QString LanguageFolderName(const QString& uiCodePage)
{
    // The code page is trimmed first; one not in the table gives an empty folder name.
    const QString codePage = uiCodePage.trimmed();
    for (const FolderEntry& entry : kFolders)
        if (codePage == QLatin1String(entry.codePage))
            return QString::fromLatin1(entry.folder);
    return QString();
}

QString LanguageFolder(TDesignType designType)
{
    QString installation;
    QString uiCodePage;
    // Both configurations are asked for ClientPath and UICodePage; the design type only decides
    // which configuration is read.
    if (designType == TDesignType::dtServer) {
        const TCadrelleIniS ini;
        installation = ini.ClientPath();
        uiCodePage = ini.UICodePage();
    } else {
        const TCadrelleIniC ini;
        installation = ini.ClientPath();
        uiCodePage = ini.UICodePage();
    }
    const QString name = LanguageFolderName(uiCodePage);
    if (name.isEmpty())
        return QString();
    const QString folder = installation + QStringLiteral("MultiLanguage/") + name + QLatin1Char('/');
    // An unknown code page or a folder that does not exist gives an empty folder.
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString LanguagePackagePath(const QString& className, TDesignType designType)
{
    // An empty class name names no package.
    if (className.isEmpty())
        return QString();
    return LanguageFolder(designType) + className + QStringLiteral(".Lng");
}

bool LoadLanguageDocument(const QByteArray& content, pugi::xml_document* document, QString* error)
{
    document->reset();
    QByteArray text = content;
    pugi::xml_encoding encoding = pugi::encoding_auto;
    // A package declared as GB or Big5 is converted to Unicode and parsed as UTF-8; any other
    // package is left to pugixml's own detection.
    if (const int codePage = declaredCodePage(content)) {
        text = os::CodePage::ToUnicode(content, codePage).toUtf8();
        encoding = pugi::encoding_utf8;
    }
    const pugi::xml_parse_result result =
        document->load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, encoding);
    if (result)
        return true;
    // The position is computed on the text actually parsed, which is the converted text when the
    // package was converted.
    if (error)
        *error = QString::fromUtf8(result.description()) + QStringLiteral(" (") + positionOf(text, result.offset) +
                 QLatin1Char(')');
    // Resetting on failure leaves no partly built document behind.
    document->reset();
    return false;
}

bool IsXPathName(const QString& name)
{
    // "Edit1" and "_x" pass; "1Edit", "my name" and an empty name fail, and so does "a:b", because
    // colons are not name characters here.
    const QList<uint> code = name.toUcs4();
    if (code.isEmpty() || !isNameStart(code.front()))
        return false;
    for (const uint c : code)
        if (!isNameChar(c))
            return false;
    return true;
}

bool GetResText(const QString& section, const QString& key, QString* text, bool convertDefault,
                const QString& defaultText, const TCodeConverter* converter, TDesignType designType)
{
    // The default is the answer unless a Msg attribute is found; it is converted to the UI first
    // when convertDefault is set and a converter is given.
    QString answer = defaultText;
    bool found = false;
    try {
        if (convertDefault && converter)
            answer = converter->TextToUi(defaultText);
        // A section is a class name; anything that would reach outside the language folder names no package.
        const bool plainSection = !section.isEmpty() && !section.contains(QLatin1Char('/')) &&
                                  !section.contains(QLatin1Char('\\')) && section != QLatin1String("..");
        if (plainSection && IsXPathName(key)) {
            const QString path = LanguagePackagePath(section, designType);
            QFile file(path);
            pugi::xml_document document;
            if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) &&
                LoadLanguageDocument(file.readAll(), &document, nullptr)) {
                // A key Btn1 becomes "//Btn1/@Msg", which selects the first Msg attribute of any
                // Btn1 element.
                const QString query = QStringLiteral("//%1/@%2").arg(key, QStringLiteral("Msg"));
                const pugi::xpath_node node = document.select_node(query.toUtf8().constData());
                if (node.attribute()) {
                    answer = QString::fromUtf8(node.attribute().value());
                    found = true;
                }
            }
        }
    } catch (const std::exception&) {
        // A broken package or a failing conversion leaves the default in place.
    }
    // The answer is written even when nothing was found; the result tells whether the package
    // supplied it.
    if (text)
        *text = answer;
    return found;
}

} // namespace qrv
