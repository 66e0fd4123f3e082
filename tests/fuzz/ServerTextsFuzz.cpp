#include "platform/appserver/ColorConfig.h"
#include "platform/appserver/SettingDocument.h"
#include "platform/appserver/UdfFormula.h"
#include "platform/automation/Exceptions.h"

#include <QString>

#include <cstdint>

using namespace qrv;
using namespace qrv::appserver;

// Texts clients store on the server and the server reads back: user settings and colour
// configurations (XML), and the formulas of user-defined fields with their :n markers. The first
// byte picks the engine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const DbKind kind = data[0] & 1 ? DbKind::PostgreSQL : DbKind::SQLite;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const SettingDocument setting = SettingDocument::Parse(text);
    if (!setting.root.isEmpty())
        SettingDocument::Parse(setting.Write());
    ColorConfig::Read(text);
    try {
        UdfFormula::Bind(text, kind, {QStringLiteral("a"), 2, QStringLiteral("c'")});
    } catch (const Exception&) {
    }
    return 0;
}
