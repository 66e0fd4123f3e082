/*
 * Checks how a control-type line is parsed into an entry, and how a field finds its entry in a
 * list. A line holds semicolon-separated parts: field, kind, then the kind's settings. A
 * CustomEdit needs a control name and a CheckBox needs a checked and an unchecked value. Parts are
 * trimmed, and the kind is matched without regard to case.
 */
#include "platform/dataset/ControlType.h"

#include <gtest/gtest.h>

using namespace qrv::dataset;
using Kind = ControlTypeEntry::Kind;

namespace {

// One line to parse and the entry expected from it; the text parts are compared only when the kind
// is not None.
struct ParseCase {
    const char* line;
    Kind kind;
    const char* field;
    const char* control;
    const char* checked;
    const char* unchecked;
};

// Kind::None marks a line that gives no entry: an empty field, missing or empty required parts, or
// no kind at all.
const ParseCase kParseCases[] = {
    {"TC004;CustomEdit;cboTC004G", Kind::CustomEdit, "TC004", "cboTC004G", "", ""},
    {"MultiSelected;CheckBox;Y;N", Kind::CheckBox, "MultiSelected", "", "Y", "N"},
    {" TC007 ; customedit ; cboTC007G ", Kind::CustomEdit, "TC007", "cboTC007G", "", ""},
    {"MultiSelected;CHECKBOX;T;F", Kind::CheckBox, "MultiSelected", "", "T", "F"},
    // Parts after those the kind needs are left alone.
    {"TC004;CustomEdit;cboTC004G;", Kind::CustomEdit, "TC004", "cboTC004G", "", ""},
    {"MultiSelected;CheckBox;Y;N;;X", Kind::CheckBox, "MultiSelected", "", "Y", "N"},
    // A kind lacking its parts is no entry.
    {"TC004;CustomEdit", Kind::None, "", "", "", ""},
    {"TC004;CustomEdit;", Kind::None, "", "", "", ""},
    {"MultiSelected;CheckBox;Y", Kind::None, "", "", "", ""},
    {"MultiSelected;CheckBox;;N", Kind::None, "", "", "", ""},
    {"MultiSelected;CheckBox", Kind::None, "", "", "", ""},
    {";CheckBox;Y;N", Kind::None, "", "", "", ""},
    {"TC004", Kind::None, "", "", "", ""},
    {"TC004;", Kind::None, "", "", "", ""},
    {"", Kind::None, "", "", "", ""},
    // A kind these programs do not handle is still an entry, so it shadows no other.
    {"TC008;RichEdit;redMemo", Kind::Other, "TC008", "", "", ""},
};

} // namespace

TEST(ControlType, EntriesAreReadPartByPart)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.line);
        const ControlTypeEntry e = ParseControlType(QString::fromUtf8(c.line));
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.IsValid(), c.kind != Kind::None);
        // For an invalid entry the other members are not checked, whatever they hold.
        if (c.kind == Kind::None)
            continue;
        EXPECT_EQ(e.field, QString::fromUtf8(c.field));
        EXPECT_EQ(e.control, QString::fromUtf8(c.control));
        EXPECT_EQ(e.checked, QString::fromUtf8(c.checked));
        EXPECT_EQ(e.unchecked, QString::fromUtf8(c.unchecked));
    }
    // An unhandled kind keeps its name as written, here RichEdit.
    EXPECT_EQ(ParseControlType(QStringLiteral("TC008;RichEdit;redMemo")).kindText, QStringLiteral("RichEdit"));
}

TEST(ControlType, AFieldFindsItsFirstValidEntryWhateverTheCaseOfItsName)
{
    // The first line lacks its control and is skipped, so TC004 matches the lowercase tc004 entry
    // and never reaches cboOther. TC007 has no entry, and an empty list finds nothing.
    const QStringList list = {QStringLiteral("TC004;CustomEdit"), QStringLiteral("tc004;CustomEdit;cboTC004G"),
                              QStringLiteral("TC004;CustomEdit;cboOther"),
                              QStringLiteral("MultiSelected;CheckBox;Y;N")};
    EXPECT_EQ(FindControlType(list, QStringLiteral("TC004")).control, QStringLiteral("cboTC004G"));
    EXPECT_EQ(FindControlType(list, QStringLiteral("multiselected")).kind, Kind::CheckBox);
    EXPECT_FALSE(FindControlType(list, QStringLiteral("TC007")).IsValid());
    EXPECT_FALSE(FindControlType({}, QStringLiteral("TC004")).IsValid());
}
