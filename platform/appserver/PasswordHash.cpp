/*
 * Wraps libsodium's Argon2id string hashing. Make produces a hash text that describes itself,
 * Verify checks a password against such a text, and both start the library first.
 */
#include "platform/appserver/PasswordHash.h"

#include "platform/automation/Exceptions.h"

#include <sodium.h>

#include <mutex>

namespace qrv::appserver {

namespace {

void StartLibrary()
{
    // sodium_init may be called again and again; only a negative result means failure.
    if (sodium_init() < 0)
        throw Exception(QStringLiteral("The password library cannot start"));
}

std::mutex& VerifyTurn()
{
    // Created once, on first use, and shared by every Verify in the process.
    static std::mutex turn;
    return turn;
}

} // namespace

QString PasswordHash::Make(const QString& password)
{
    StartLibrary();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), quint64(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw Exception(QStringLiteral("Not enough memory to hash a password"));
    return QString::fromLatin1(out);
}

bool PasswordHash::Verify(const QString& stored, const QString& password)
{
    StartLibrary();
    const QByteArray hash = stored.trimmed().toLatin1();
    // A text that would not fit the library's fixed buffer together with its terminator is refused
    // before any verifying starts.
    if (!hash.startsWith("$argon2id$") || hash.size() >= qsizetype(crypto_pwhash_STRBYTES))
        return false;
    const QByteArray utf8 = password.toUtf8();
    const std::lock_guard lock(VerifyTurn());
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

} // namespace qrv::appserver
