#include "platform/automation/Exceptions.h"
#include "layout/MT_Doc.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using qrv::TMT_Doc;

namespace {

const QString& defaultXml()
{
    static const QString xml = TMT_Doc().Xml();
    return xml;
}

// Every Component's ID finds that element or an earlier one with the same ID, and every setting under it reads back.
void lookUpEverything(const TMT_Doc& doc)
{
    for (pugi::xml_node element : doc.Components().children("Component")) {
        const QString id = QString::fromUtf8(element.attribute("ID").value());
        const pugi::xml_node found = TMT_Doc::FindById(doc.Components(), QStringLiteral("Component"), false, id);
        if (!found || QString::fromUtf8(found.attribute("ID").value()) != id)
            std::abort();
        for (pugi::xml_node setting : found.children())
            if (setting.type() == pugi::node_element &&
                doc.GetComponentValue(id, QString::fromUtf8(setting.name())) == TMT_Doc::NotFound())
                std::abort();
    }
    for (const char* path : {"Components/*[Required='-1']", "gdBody1/*[Required='-1']", "*/*", "//*"})
        doc.ListIds(QString::fromLatin1(path));
    doc.GetFieldValue(QStringLiteral("gdBody1"), QStringLiteral("TD004"), QStringLiteral("Required"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // The server's text gives its own document or, with a reason, the default one.
    QString reason;
    const std::unique_ptr<TMT_Doc> doc = TMT_Doc::FromServerText(text, &reason);
    const bool usable = !text.isEmpty() && reason.isEmpty();
    if ((!usable && doc->Xml() != defaultXml()) || !doc->Components())
        std::abort();
    lookUpEverything(*doc);

    // A document that is written out reads back as the same document.
    if (usable) {
        const QString written = doc->Xml();
        if (TMT_Doc::CreateFromXml(written)->Xml() != written)
            std::abort();
    }

    // Loading over a document either takes the text or leaves the document exactly as it was.
    TMT_Doc target;
    TMT_Doc::FindById(target.Components(), QStringLiteral("Component"), true, QStringLiteral("edTC003"));
    const QString before = target.Xml();
    try {
        target.LoadXml(text);
        if (!usable || target.Xml() != doc->Xml())
            std::abort();
    } catch (const qrv::Exception&) {
        if (usable || target.Xml() != before)
            std::abort();
    }
    return 0;
}
