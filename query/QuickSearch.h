#pragma once

namespace qrv {

// Makes Ctrl+F of the document windows open the search dialog over the focused grid.
void InstallQuickSearch();

} // namespace qrv
