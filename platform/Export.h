#pragma once

// Symbols of the platform libraries keep default visibility even when included from code
// built with hidden visibility, so exception types and class identities are shared.
#define QRV_EXPORT __attribute__((visibility("default")))
