/*
 * Tests EncodeVariant and DecodeVariant against the shared SampleValues table and the type-strict
 * SameVariant. Every sample must round-trip with its type kept, and values with no wire form must
 * be refused with AutomationError. Malformed, truncated or corrupted input must end in
 * ProtocolError rather than a wrong value, and the CborLimits value count must be enforced.
 */
#include "platform/transport/VariantCbor.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/transport/TransportErrors.h"
#include "tests/platform/transport/TransportFixtures.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace qrv::transport {
namespace {

using test::SameVariant;
using test::SampleValues;

TEST(VariantCborTest, RoundTripsEveryKindOfValue)
{
    for (const auto& sample : SampleValues()) {
        // An invalid expected means the value must come back as it went in.
        const Variant expected = sample.expected.isValid() ? sample.expected : sample.value;
        const Variant back = DecodeVariant(EncodeVariant(sample.value));
        EXPECT_TRUE(SameVariant(back, expected))
            << sample.name << ": got " << back.metaType().name() << " " << back.toString().toStdString();
    }
}

TEST(VariantCborTest, KeepsEmptyAndNullApartInsideArrays)
{
    // Checks each element's kind directly, so Empty and Null inside an array cannot be merged into
    // one.
    const Variant back = DecodeVariant(EncodeVariant(VarArrayOf({VarEmpty(), VarNull()})));
    ASSERT_EQ(back.toList().size(), 2);
    EXPECT_TRUE(VarIsEmpty(back.toList()[0]));
    EXPECT_TRUE(VarIsNull(back.toList()[1]));
}

TEST(VariantCborTest, RefusesValuesThatCannotTravel)
{
    // A probe wrapped as an automation object must be refused, and the message must name the cause
    // even when the object is nested in an array.
    const Variant object = VarFromDispatch(std::make_shared<test::TransportProbe>());
    const struct {
        const char* name;
        Variant value;
        const char* message;
    } cases[] = {
        {"object", object, "automation object"},
        {"object inside an array", VarArrayOf({1, object}), "automation object"},
        {"type without a wire form", QUrl(QStringLiteral("http://x")), "QUrl"},
    };
    for (const auto& c : cases) {
        try {
            EncodeVariant(c.value);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const AutomationError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.message))) << c.name << ": " << e.what();
        }
    }
}

// Builds a byte string from integer values, each truncated to a char.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

TEST(VariantCborTest, RejectsMalformedInput)
{
    // Nesting 100 levels deep, in the two forms the "too deep" cases below need.
    const QByteArray deepDefinite = QByteArray(100, '\x81') + bytes({0x00});
    const QByteArray deepIndefinite = QByteArray(100, '\x9f');
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"nothing", QByteArray()},
        {"truncated integer", bytes({0x1a, 0x00})},
        {"array announcing 2^32 items", bytes({0x9a, 0xff, 0xff, 0xff, 0xff})},
        {"array announcing 2^63 items", bytes({0x9b, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
        {"byte string announcing 2 GiB", bytes({0x5a, 0x7f, 0xff, 0xff, 0xff, 0x00})},
        {"text announcing 2^63 bytes", bytes({0x7b, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x41})},
        {"invalid UTF-8", bytes({0x62, 0xff, 0xfe})},
        {"nested too deep", deepDefinite},
        {"indefinite arrays nested too deep", deepIndefinite},
        {"map", bytes({0xa1, 0x00, 0x00})},
        {"unknown tag", bytes({0xc6, 0x00})},
        {"date tag holding text", bytes({0xd8, 0x64, 0x61, 0x61})},
        {"date out of range", bytes({0xd8, 0x64, 0x1b, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
        {"date time text that is no date", bytes({0xc0, 0x63, 0x61, 0x62, 0x63})},
        {"time of day past midnight", bytes({0xda, 0x51, 0x52, 0x56, 0x01, 0x1a, 0x05, 0x26, 0x5c, 0x00})},
        {"grid extents not matching", bytes({0xd8, 0x28, 0x82, 0x82, 0x02, 0x02, 0x83, 0x01, 0x02, 0x03})},
        {"grid with negative extent", bytes({0xd8, 0x28, 0x82, 0x82, 0x20, 0x00, 0x80})},
        {"grid announcing 2^32 cells",
         bytes({0xd8, 0x28, 0x82, 0x82, 0x1a, 0x00, 0x01, 0x00, 0x00, 0x1a, 0x00, 0x01, 0x00, 0x00, 0x80})},
        {"grid without elements", bytes({0xd8, 0x28, 0x82, 0x82, 0x00, 0x00, 0x00})},
        {"data after the value", bytes({0x00, 0x00})},
        {"unknown simple value", bytes({0xf8, 0x20})},
        {"integer below 64 bits", bytes({0x3b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
        {"stray break", bytes({0xff})},
        {"unterminated indefinite array", bytes({0x9f, 0x00})},
        {"reserved additional information", bytes({0x1c})},
    };
    // Only a ProtocolError with a non-empty message passes; a decoded value fails the case, and
    // any other exception escapes and fails the test.
    for (const auto& c : cases) {
        try {
            const Variant v = DecodeVariant(c.data);
            ADD_FAILURE() << c.name << ": decoded as " << v.metaType().name();
        } catch (const ProtocolError& e) {
            EXPECT_FALSE(e.Message().isEmpty()) << c.name;
        }
    }
}

TEST(VariantCborTest, LimitsTheNumberOfValues)
{
    // The array counts as much as each of its six values.
    const QByteArray data = EncodeVariant(VarArrayOf({1, 2, 3, 4, 5, 6}));
    // Six items plus the array make 7 values, so a limit of 7 passes and 6 fails; the first field
    // stays 8 in both.
    EXPECT_NO_THROW(DecodeVariant(data, CborLimits{8, 7}));
    EXPECT_THROW(DecodeVariant(data, CborLimits{8, 6}), ProtocolError);
}

TEST(VariantCborTest, EveryTruncationIsAnError)
{
    QVariantList all;
    for (const auto& sample : SampleValues())
        all.append(sample.value);
    const QByteArray data = EncodeVariant(all);
    // Every prefix, from empty up to one byte short of the full encoding, must be rejected.
    for (qsizetype n = 0; n < data.size(); ++n)
        EXPECT_THROW(DecodeVariant(data.left(n)), ProtocolError) << "prefix of " << n << " bytes";
}

TEST(VariantCborTest, CorruptedBytesGiveAValueOrAProtocolError)
{
    QVariantList all;
    for (const auto& sample : SampleValues())
        all.append(sample.value);
    const QByteArray data = EncodeVariant(all);
    int errors = 0;
    // Each byte is altered three ways (low bit, high bit, all bits); decoding may yield a value or
    // a ProtocolError, while any other exception fails the test.
    for (qsizetype i = 0; i < data.size(); ++i) {
        for (const char flip : {'\x01', '\x80', '\xff'}) {
            QByteArray broken = data;
            broken[i] = char(broken[i] ^ flip);
            try {
                DecodeVariant(broken);
            } catch (const ProtocolError&) {
                ++errors;
            }
        }
    }
    // The first byte announces the outer array's length, so changing it is always detected.
    EXPECT_GT(errors, 0);
}

} // namespace
} // namespace qrv::transport
