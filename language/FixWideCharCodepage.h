#pragma once

namespace qrv {

// Turns on the extra Big5 mappings of code page 950 (os::CodePage::SetBig5Extension) when the system's ANSI code
// page is 950 and the registry value "UseKBIG5" under "Software\QRV\Cadrelle" is not "0"; a missing key or value
// counts as on. Otherwise nothing changes. Answers whether the mappings are on afterwards. Called when the module
// is loaded.
bool InstallBig5Extension();

// Turns the mappings off again, when the module is unloaded.
void RemoveBig5Extension();

} // namespace qrv
