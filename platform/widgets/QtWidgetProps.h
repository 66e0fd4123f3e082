#pragma once

namespace qrv {

// Registers the suite's property names for Qt's own widgets (Caption, Hint, Left, Font, Items, Columns …).
void RegisterQtWidgetProps();

} // namespace qrv
