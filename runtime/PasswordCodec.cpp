/*
 * Turns the administrator password into stored hex text and back. Encoding XORs each UTF-8 byte
 * with a repeating key byte, adds a shift that depends on the byte's position modulo 256, and
 * writes two lower-case hex digits per byte. Decoding reverses these steps and rejects odd
 * lengths, non-hex digits and bytes that are not valid UTF-8. DecodeSQLSa turns every such failure
 * into an error report and a fixed marker.
 */
#include "runtime/PasswordCodec.h"

#include "platform/automation/Exceptions.h"
#include "runtime/LogFile.h"

#include <QByteArray>
#include <QStringDecoder>

namespace qrv {

namespace {

const QString kEmptyMarker = QStringLiteral("YN_Qya_RcTmlgFcpi_XywHgutYvtxUnIbkdk");
const QString kUndecodable = QStringLiteral("RT_Lco_Vvabmjqh_Bvyiz");
const QByteArray kKey = QByteArrayLiteral("Cadrelle:SQLSa#7");

// Each byte is mixed with a key byte and shifted by an amount that grows with its position, so equal characters
// look different at different places.
quint8 shiftAt(qsizetype i)
{
    // The shift wraps modulo 256: position 0 is shifted by 11, position 1 by 40, and position 9 by
    // 272, which becomes 16.
    return quint8(i * 29 + 11);
}

quint8 scramble(quint8 byte, qsizetype i)
{
    return quint8((byte ^ quint8(kKey[i % kKey.size()])) + shiftAt(i));
}

quint8 unscramble(quint8 byte, qsizetype i)
{
    // This is the exact inverse of scramble: the shift is subtracted first, modulo 256, and then
    // the same key byte is XORed back.
    return quint8(quint8(byte - shiftAt(i)) ^ quint8(kKey[i % kKey.size()]));
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

QString decode(const QString& stored)
{
    if (stored.size() % 2 != 0)
        throw ConvertError(QStringLiteral("'%1' is not a whole number of hex byte pairs").arg(stored));
    QByteArray bytes(stored.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = hexDigit(stored.at(2 * i));
        const int low = hexDigit(stored.at(2 * i + 1));
        if (high < 0 || low < 0)
            throw ConvertError(QStringLiteral("'%1' is not a valid hex byte").arg(stored.mid(2 * i, 2)));
        bytes[i] = char(unscramble(quint8(high * 16 + low), i));
    }
    // The stateless decoder keeps nothing between calls, and a leading byte order mark is kept as
    // a character rather than dropped.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString plain = utf8.decode(bytes);
    if (utf8.hasError())
        throw ConvertError(QStringLiteral("The decoded password is not valid text"));
    return plain;
}

} // namespace

QString EncodeSQLSa(const QString& plain)
{
    // An empty password is encoded as the marker, so an empty stored text only ever means "never
    // set". The stored length is twice the UTF-8 byte count: a two-byte character gives four hex
    // digits.
    const QByteArray bytes = (plain.isEmpty() ? kEmptyMarker : plain).toUtf8();
    QString stored;
    stored.reserve(bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        stored += QString::asprintf("%.2x", unsigned(scramble(quint8(bytes[i]), i)));
    return stored;
}

QString DecodeSQLSa(const QString& stored)
{
    // A password that was never set is stored as nothing at all; that is an empty password, not a broken one.
    if (stored.isEmpty())
        return QString();
    try {
        const QString plain = decode(stored);
        return plain == kEmptyMarker ? QString() : plain;
    } catch (const ConvertError& error) {
        WriteErrorReport(&error, EncodeSQLSa(QStringLiteral("DecodeSQLSa")), QStringLiteral("解析 Sa 时发生错误!"));
        return kUndecodable;
    }
}

} // namespace qrv
