/*
 * Switches on the Big5 extension of code page 950 when the module loads, and switches it off when
 * the module unloads. On a system whose ANSI code page is not 950, the install step changes
 * nothing and only reports the current state.
 */
#include "language/FixWideCharCodepage.h"

#include "platform/os/CodePage.h"
#include "platform/os/Registry.h"

namespace qrv {

bool InstallBig5Extension()
{
    if (os::CodePage::SystemAnsi() != 950)
        return os::CodePage::Big5Extension();
    os::Registry registry(os::Registry::Root::LocalMachine);
    const bool switchedOff = registry.OpenKeyReadOnly(QStringLiteral("Software\\QRV\\Cadrelle")) &&
                             registry.ReadString(QStringLiteral("UseKBIG5")).trimmed() == QLatin1String("0");
    if (!switchedOff)
        os::CodePage::SetBig5Extension(true);
    return os::CodePage::Big5Extension();
}

void RemoveBig5Extension()
{
    os::CodePage::SetBig5Extension(false);
}

} // namespace qrv
