/*
 * Tests EncodeSQLSa and DecodeSQLSa, which store a password as lowercase hex of its UTF-8 bytes,
 * transformed so that they depend on position. Decoding accepts either case of hex. On bad input,
 * decoding returns a fixed marker text and writes one error report to the log folder. That folder
 * comes from the fake registry installed by each test.
 */
#include "runtime/PasswordCodec.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using qrv::DecodeSQLSa;
using qrv::EncodeSQLSa;
using qrv::test::ScopedRegistry;
using qrv::test::TempDir;

namespace {

// What DecodeSQLSa returns when the stored text cannot be decoded.
const QString kUndecodable = QStringLiteral("RT_Lco_Vvabmjqh_Bvyiz");

// Everything the error reports of the log folder hold, whatever day they were written.
QString reports(const TempDir& dir)
{
    QString text;
    const QDir log(dir.FilePath("client/Log"));
    // Reads every error-report file in the folder, whatever its date, so a report from any day is
    // found.
    for (const QString& name : log.entryList({"Alert_VorelGenerator_*.log"}, QDir::Files)) {
        QFile file(log.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

} // namespace

TEST(PasswordCodec, DecodingUndoesEncoding)
{
    const QString passwords[] = {"sa",          "P@ssw0rd!",
                                 "密码 123",    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                 "%s%d\\\"'=;", QString(QChar(0xFEFF)) + "bom",
                                 "😀 emoji",     " padded "};
    for (const QString& plain : passwords) {
        SCOPED_TRACE(plain.toStdString());
        const QString stored = EncodeSQLSa(plain);
        EXPECT_EQ(DecodeSQLSa(stored), plain);
        // Each UTF-8 byte becomes two hex digits, so the stored length is twice the byte count; a
        // BOM, an emoji and padding blanks survive the round trip.
        EXPECT_EQ(stored.size(), 2 * plain.toUtf8().size());
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]+$").match(stored).hasMatch()) << stored.toStdString();
    }
}

TEST(PasswordCodec, StoredFormHidesTheTextAndDependsOnPosition)
{
    EXPECT_NE(EncodeSQLSa("sa"), QStringLiteral("7361"));
    const QString stored = EncodeSQLSa("aaaaaaaa");
    QStringList pairs;
    for (int i = 0; i < stored.size(); i += 2)
        pairs << stored.mid(i, 2);
    pairs.removeDuplicates();
    // Identical characters must not all encode to the same pair, so the transform depends on each
    // byte's position.
    EXPECT_GT(pairs.size(), 1) << stored.toStdString();
}

TEST(PasswordCodec, EmptyPasswordIsStoredAsTheMarker)
{
    TempDir dir;
    ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
    // An empty password is encoded like the marker text, and decoding that gives the empty
    // password back.
    EXPECT_EQ(EncodeSQLSa(""), EncodeSQLSa("YN_Qya_RcTmlgFcpi_XywHgutYvtxUnIbkdk"));
    EXPECT_EQ(DecodeSQLSa(EncodeSQLSa("")), QString());
    // A password that was never stored is an empty one, and nothing is reported about it.
    EXPECT_EQ(DecodeSQLSa(""), QString());
    EXPECT_EQ(reports(dir), QString());
}

TEST(PasswordCodec, UpperCaseHexIsAccepted)
{
    EXPECT_EQ(DecodeSQLSa(EncodeSQLSa("Lumetra").toUpper()), QStringLiteral("Lumetra"));
}

// Each malformed input yields the marker and a report naming the fault; text cut inside a
// multi-byte character fails as invalid text rather than as bad hex.
TEST(PasswordCodec, UndecodableTextGivesTheMarkerAndAReport)
{
    struct Case {
        const char* what;
        QString stored;
        QString errorText;
    };
    const Case cases[] = {
        {"odd length", "abc", "'abc' is not a whole number of hex byte pairs"},
        {"not hex", "zz", "'zz' is not a valid hex byte"},
        {"half hex", "0g", "'0g' is not a valid hex byte"},
        {"blank inside", EncodeSQLSa("sa").left(2) + " 1", "' 1' is not a valid hex byte"},
        {"cut inside a character", EncodeSQLSa("密码").left(4), "The decoded password is not valid text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ScopedRegistry registry(dir, qrv::test::InstallationKey(dir.FilePath("client")));
        EXPECT_EQ(DecodeSQLSa(c.stored), kUndecodable);
        const QString hyphens(34, '-');
        const QStringList expected = {
            hyphens + " on " + EncodeSQLSa("DecodeSQLSa") + " " + hyphens,
            "讯息信息:",
            "Exception is EConvertError",
            "Message 01: " + c.errorText,
            "ErrorMessage Count: 1",
            "Programer Message: 解析 Sa 时发生错误!",
        };
        QStringList lines = reports(dir).split('\n', Qt::SkipEmptyParts);
        for (QString& line : lines)
            line.remove(QRegularExpression("^\\[[^\\]]*\\] "));
        EXPECT_EQ(lines, expected);
    }
}
