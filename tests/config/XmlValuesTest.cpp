/*
 * Tests XmlValue, which takes an XML text, a name, a path and a default, and returns the text of
 * the element or the value of the attribute with that name under the node the path selects. It
 * also tests LoadXmlText, which parses a text into a document. Each failure shown here yields the
 * default: a bad parse, a missing node or attribute, an invalid path or an empty name.
 */
#include "config/XmlValues.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using qrv::LoadXmlText;
using qrv::XmlValue;

namespace {

const QString kDocument =
    QStringLiteral("<Settings><Grid name=\"gdHead\" rows=\"20\"><Caption>单头<b>资料</b></Caption>"
                   "</Grid><Version>3</Version></Settings>");

TEST(XmlValues, ReadTheNodeOrTheAttributeUnderThePathAndFallBackToTheDefault)
{
    // The name may itself be a path of elements, and a path made of a single space selects the
    // same node as an empty path.
    const struct {
        const char* name;
        const char* path;
        const char* expected;
    } cases[] = {
        {"Version", "", "3"},
        // An element's text includes the text of its children.
        {"Grid/Caption", " ", "单头资料"},
        {"rows", "Grid", "20"},
        {"rows", "Grid[@name='gdHead']", "20"},
        {"rows", "Grid[@name='gdBody']", "default"},
        {"Missing", "", "default"},
        {"cols", "Grid", "default"},
        // A selection that is no valid path is not an error for the reader.
        {"rows", "Grid[", "default"},
        {"", "", "default"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XmlValue(kDocument, QString::fromUtf8(c.name), QString::fromUtf8(c.path), QStringLiteral("default")),
                  QString::fromUtf8(c.expected))
            << c.name << " under " << c.path;
}

TEST(XmlValues, ATextThatDoesNotParseGivesTheDefaultAndAnEmptyDocument)
{
    // Empty text, an unclosed element and text that is not XML each fail to parse, and LoadXmlText
    // then gives a document without a root element.
    for (const char* text : {"", "<Settings><Version>3</Settings>", "Version=3"}) {
        EXPECT_EQ(XmlValue(QString::fromUtf8(text), QStringLiteral("Version"), QString(), QStringLiteral("none")),
                  QStringLiteral("none"))
            << text;
        EXPECT_FALSE(LoadXmlText(QString::fromUtf8(text))->document_element()) << text;
    }
    EXPECT_EQ(QString::fromUtf8(LoadXmlText(kDocument)->document_element().name()), QStringLiteral("Settings"));
}

} // namespace
