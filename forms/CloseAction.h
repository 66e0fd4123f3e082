#pragma once

namespace qrv {

// What closing a form does with it.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

} // namespace qrv
