#pragma once

#include "platform/Export.h"

#include <QString>

namespace qrv::appserver {

// Salted password hashes from libsodium's Argon2id (crypto_pwhash_str): the stored text carries
// the salt and the cost, so a hash made with other costs still verifies. Both calls take about a
// tenth of a second and 64 MiB on purpose; one verification runs at a time in the process, so many
// clients guessing at once cannot exhaust the memory.
class QRV_EXPORT PasswordHash {
public:
    // Raises qrv::Exception when the library cannot start or runs out of memory.
    static QString Make(const QString& password);
    // False for a wrong password and for a stored text that is no Argon2id hash.
    static bool Verify(const QString& stored, const QString& password);
};

} // namespace qrv::appserver
