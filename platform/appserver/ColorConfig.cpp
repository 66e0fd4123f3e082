/*
 * Reads the colour XML in one pass with a stream reader and tracks the open elements as a path of
 * lower-cased names: colormanager, then head or body, then component, then condition. The current
 * part and component are pointers into the result's lists. They are set when an element is
 * accepted and cleared when it is refused or ends. Any parse error throws away everything read so
 * far.
 */
#include "platform/appserver/ColorConfig.h"

#include "platform/appserver/Schema.h"

#include <QStringList>
#include <QXmlStreamReader>

namespace qrv::appserver {

namespace {

// A colour value as the client reads it: a decimal number. Anything else is left out.
void AddColor(QStringList& style, const QXmlStreamAttributes& attributes, const char* name)
{
    bool ok = false;
    // Parsed in base 10, so values 0 through 0xFFFFFF pass: " 255 " gives "bkcolor=255", while
    // "0x10", "-1" or an empty attribute is dropped.
    const qlonglong v = attributes.value(QLatin1String(name)).toString().trimmed().toLongLong(&ok);
    if (ok && v >= 0 && v <= 0xFFFFFF)
        style.append(QStringLiteral("%1=%2").arg(QLatin1String(name)).arg(v));
}

} // namespace

ColorConfig ColorConfig::Read(const QString& xml)
{
    ColorConfig config;
    QXmlStreamReader reader(xml);
    QList<ColorComponent>* part = nullptr;
    ColorComponent* component = nullptr;
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QString name = reader.name().toString().toLower();
            path.append(name);
            // Names compare in lower case, so <ColorManager><Head> matches; any other second-level
            // element sets part to null, and every component under it is skipped.
            if (path.size() == 2 && path[0] == QLatin1String("colormanager")) {
                part = name == QLatin1String("head")   ? &config.head
                       : name == QLatin1String("body") ? &config.body
                                                       : nullptr;
            } else if (path.size() == 3 && part && name == QLatin1String("component")) {
                component = nullptr;
                const QString componentName = reader.attributes().value(QLatin1String("name")).toString().trimmed();
                if (reader.attributes().value(QLatin1String("enable")) == QLatin1String("Y") &&
                    Schema::IsIdentifier(componentName)) {
                    part->append({componentName, {}});
                    // Points at the element just appended; it is cleared when the component ends
                    // or when the next component starts, before that list grows again.
                    component = &part->back();
                }
            } else if (path.size() == 4 && component && name == QLatin1String("condition")) {
                QStringList style;
                AddColor(style, reader.attributes(), "bkcolor");
                AddColor(style, reader.attributes(), "colorx");
                const QString value = reader.attributes().value(QLatin1String("value")).toString().trimmed();
                // A condition with a blank value, or with neither colour valid, is left out;
                // otherwise both colours are joined, as in "bkcolor=255;colorx=0".
                if (!value.isEmpty() && !style.isEmpty())
                    component->conditions.append({value, style.join(QLatin1Char(';'))});
            }
        } else if (reader.isEndElement() && !path.isEmpty()) {
            if (path.size() == 3)
                component = nullptr;
            path.removeLast();
        }
    }
    if (reader.hasError())
        return {};
    return config;
}

} // namespace qrv::appserver
