/*
 * Tests saving and loading grid layouts. A layout is an INI file named after the file name plus
 * ".ugs", with one section per dataset, named after the dataset's object name, and one key per
 * field. A positive body index puts a prefix before the section name, as in "1_cdsBody1". A user
 * id picks a subfolder of the layout folder; a user without a file of his own reads the shared
 * file in the layout folder itself. Ids and file names that would lead out of the folder are
 * refused when saving and give the shared file when loading. SaveGridLayout and LoadGridLayout
 * take the folder from the client configuration, while the In variants are given it.
 */
#include "datamodules/KnlBase.h"

#include "platform/automation/Exceptions.h"
#include "platform/dataset/Field.h"
#include "platform/os/IniFile.h"
#include "tests/platform/dataset/DocumentFixture.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;
using qrv::test::ScopedRegistry;
using qrv::test::TempDir;

namespace {

const QString kFile = QStringLiteral("KTRV31C");

// "name=position;width[;format]" of every field, in field order: what a grid shows of a dataset's layout.
QStringList layoutOf(const ClientDataSet* ds)
{
    QStringList out;
    for (const Field* f : ds->Fields())
        out << QStringLiteral("%1=%2;%3;%4")
                   .arg(f->FieldName())
                   .arg(f->Index())
                   .arg(f->DisplayWidth())
                   .arg(f->DisplayFormat());
    return out;
}

// Every file below a folder, relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    // Hidden files are listed too, and the sorted relative paths allow a plain comparison with an
    // expected list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

class GridLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        docs.Open();
        // FLAG gets a display format so that the saved format part can be seen.
        docs.head->FieldByName(QStringLiteral("FLAG"))->SetDisplayFormat(QStringLiteral("#,##0.00"));
    }
    QString Layouts() const { return dir.Path() + QStringLiteral("layout/"); }
    Field* F(ClientDataSet* ds, const char* name) const { return ds->FieldByName(QString::fromLatin1(name)); }
    // A layout file written by hand, relative to the layout folder.
    void WriteFile(const QString& relative, const QByteArray& text) const { dir.Write("layout/" + relative, text); }

    TempDir dir;
    // Two documents with two lines each.
    Documents docs{2, 2};
};

} // namespace

TEST_F(GridLayout, SavesOneKeyPerFieldUnderTheUsersFolder)
{
    F(docs.head, "TC008")->SetDisplayWidth(40);
    // The path is the layout folder, then the user id folder DS, then the file name with ".ugs".
    SaveGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *docs.head);

    const QString path = Layouts() + QStringLiteral("DS/KTRV31C.ugs");
    ASSERT_TRUE(QFileInfo(path).isFile());
    const os::IniFile ini(path);
    EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("cdsMain")});
    // Text fields are written without a format part, while FLAG carries its format; the nested
    // qryBody field gets a key too.
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("cdsMain")),
              (QStringList{QStringLiteral("TC001=0;4"), QStringLiteral("TC002=1;2"), QStringLiteral("TC003=2;6"),
                           QStringLiteral("TC004=3;1"), QStringLiteral("TC008=4;40"),
                           QStringLiteral("FLAG=5;10;#,##0.00"), QStringLiteral("qryBody=6;10")}));

    // A number field without a format ends with ";"; a body index names body sections only.
    SaveGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *docs.body, 1);
    SaveGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *docs.body, -1);
    SaveGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *docs.head, 1);
    const os::IniFile again(path);
    EXPECT_EQ(again.ReadSections(),
              (QStringList{QStringLiteral("1_cdsBody1"), QStringLiteral("cdsBody1"), QStringLiteral("cdsMain")}));
    // TD007 is a number field without a format, so its value ends with ";".
    EXPECT_EQ(again.ReadString(QStringLiteral("1_cdsBody1"), QStringLiteral("TD007")), QStringLiteral("5;10;"));
}

TEST_F(GridLayout, ASavedLayoutComesBackAndReplacesTheOldSection)
{
    F(docs.head, "TC008")->SetIndex(1);
    F(docs.head, "TC003")->SetDisplayWidth(20);
    F(docs.head, "FLAG")->SetDisplayFormat(QStringLiteral("#,##0;(#,##0)"));
    SaveGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *docs.head);
    const QStringList saved = layoutOf(docs.head);

    // A second, smaller document starts from a different layout and takes on the saved one.
    Documents other(1, 1);
    other.Open();
    ASSERT_NE(layoutOf(other.head), saved);
    LoadGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *other.head);
    EXPECT_EQ(layoutOf(other.head), saved);

    // Saving again leaves no key of the old layout behind.
    F(docs.head, "TC008")->SetIndex(4);
    SaveGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *docs.head);
    const os::IniFile ini(Layouts() + QStringLiteral("DS/KTRV31C.ugs"));
    // The section is rewritten as a whole, one key per field, with TC008 now at position 4 and
    // width 255.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("cdsMain")).size(), docs.head->FieldCount());
    EXPECT_EQ(ini.ReadString(QStringLiteral("cdsMain"), QStringLiteral("TC008")), QStringLiteral("4;255"));
}

TEST_F(GridLayout, AUserWithoutAFileOfHisOwnGetsTheSharedOne)
{
    // The shared file gives width 33, LEE's own file width 44.
    WriteFile(QStringLiteral("KTRV31C.ugs"), "[cdsMain]\nTC008=0;33\n");
    WriteFile(QStringLiteral("LEE/KTRV31C.ugs"), "[cdsMain]\nTC008=0;44\n");

    LoadGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *docs.head);
    EXPECT_EQ(F(docs.head, "TC008")->Index(), 0);
    EXPECT_EQ(F(docs.head, "TC008")->DisplayWidth(), 33);

    LoadGridLayoutIn(Layouts(), QStringLiteral("LEE"), kFile, *docs.head);
    EXPECT_EQ(F(docs.head, "TC008")->DisplayWidth(), 44) << "his own file wins";

    // No user id: the file lies in the layout folder itself.
    SaveGridLayoutIn(Layouts(), QString(), kFile, *docs.body);
    EXPECT_TRUE(os::IniFile(Layouts() + QStringLiteral("KTRV31C.ugs")).SectionExists(QStringLiteral("cdsBody1")));
}

TEST_F(GridLayout, NoFileChangesNothing)
{
    const QStringList before = layoutOf(docs.head);
    // Neither a missing user file nor an unknown file name changes anything.
    LoadGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *docs.head);
    LoadGridLayoutIn(Layouts(), QStringLiteral("DS"), QStringLiteral("OTHERC"), *docs.head);
    EXPECT_EQ(layoutOf(docs.head), before);
}

TEST_F(GridLayout, ABadValueSkipsItsFieldOnly)
{
    struct Case {
        const char* value;
        int index;
        int width;
        const char* format;
    };
    // FLAG starts at position 5, width 10, format "#,##0.00".
    const Case cases[] = {
        {"3;12", 3, 12, "#,##0.00"},     // a number field without a format keeps its format
        {"3;12;   ", 3, 12, "#,##0.00"}, // a blank format likewise
        {"2;8;0.000", 2, 8, "0.000"},    {" 1 ; 9 ;0.0;(0.0)", 1, 9, "0.0;(0.0)"},
        {"x;12", 5, 10, "#,##0.00"}, // position not a number
        {"3", 5, 10, "#,##0.00"},    // no width
        {"3;wide", 5, 10, "#,##0.00"},   {"-1;12", 5, 10, "#,##0.00"},
        {"3;-12", 5, 10, "#,##0.00"},    {"", 5, 10, "#,##0.00"}, // empty: nothing to apply
    };
    // Each case gets fresh documents and its own file, so no case sees what the one before
    // applied.
    for (const Case& c : cases) {
        Documents fresh(1, 1);
        fresh.Open();
        Field* flag = fresh.head->FieldByName(QStringLiteral("FLAG"));
        flag->SetDisplayFormat(QStringLiteral("#,##0.00"));
        TempDir files;
        // TC008 comes before FLAG and NOSUCH after it; a field that does not exist is passed over.
        files.Write("KTRV31C.ugs", QByteArray("[cdsMain]\nTC008=0;30\nFLAG=") + c.value + "\nNOSUCH=1;1\n");

        LoadGridLayoutIn(files.Path(), QString(), kFile, *fresh.head);

        EXPECT_EQ(flag->Index(), c.index) << c.value;
        EXPECT_EQ(flag->DisplayWidth(), c.width) << c.value;
        EXPECT_EQ(flag->DisplayFormat(), QString::fromLatin1(c.format)) << c.value;
        // A bad FLAG value leaves TC008 applied.
        EXPECT_EQ(fresh.head->FieldByName(QStringLiteral("TC008"))->DisplayWidth(), 30) << c.value;
        EXPECT_EQ(fresh.head->FieldByName(QStringLiteral("TC008"))->Index(), 0) << c.value;
    }
}

TEST_F(GridLayout, AFormatIsKeptForNumberFieldsOnly)
{
    // TC008 is a text field, so the format in its value is dropped while its width is used.
    WriteFile(QStringLiteral("KTRV31C.ugs"), "[cdsMain]\nTC008=4;20;0.00\n");
    LoadGridLayoutIn(Layouts(), QString(), kFile, *docs.head);
    EXPECT_EQ(F(docs.head, "TC008")->DisplayWidth(), 20);
    EXPECT_EQ(F(docs.head, "TC008")->DisplayFormat(), QString());
}

TEST_F(GridLayout, AUserIdOrFileNameThatWouldLeaveTheLayoutFolderIsRefused)
{
    // Parent references, "." and separators of either kind, relative or absolute.
    const char* unsafe[] = {"../evil", "..", ".", "a/b", "..\\evil", "/tmp/evil", "x\\..\\..\\evil"};
    for (const char* id : unsafe) {
        EXPECT_ANY_THROW(SaveGridLayoutIn(Layouts(), QString::fromLatin1(id), kFile, *docs.head)) << id;
        EXPECT_ANY_THROW(SaveGridLayoutIn(Layouts(), QStringLiteral("DS"), QString::fromLatin1(id), *docs.head)) << id;
    }
    // An empty file name is refused as well.
    EXPECT_ANY_THROW(SaveGridLayoutIn(Layouts(), QStringLiteral("DS"), QString(), *docs.head));
    EXPECT_EQ(filesBelow(dir.Path()), QStringList()) << "nothing was written anywhere";

    // Loading with such an id reads the shared layout, never the file the id points at.
    dir.Write("evil/KTRV31C.ugs", "[cdsMain]\nTC008=0;66\n");
    WriteFile(QStringLiteral("KTRV31C.ugs"), "[cdsMain]\nTC008=0;33\n");
    for (const char* id : unsafe) {
        F(docs.head, "TC008")->SetDisplayWidth(1);
        // Any refused id gives the shared width 33.
        LoadGridLayoutIn(Layouts(), QString::fromLatin1(id), kFile, *docs.head);
        EXPECT_EQ(F(docs.head, "TC008")->DisplayWidth(), 33) << id;
        F(docs.head, "TC008")->SetDisplayWidth(1);
        // A file name leading out of the folder gives nothing, so the width stays 1.
        LoadGridLayoutIn(Layouts(), QStringLiteral("DS"), QStringLiteral("../evil/KTRV31C"), *docs.head);
        EXPECT_EQ(F(docs.head, "TC008")->DisplayWidth(), 1) << id;
    }
}

TEST_F(GridLayout, TheLayoutFolderComesFromTheClientConfiguration)
{
    const QString client = dir.Path() + QStringLiteral("client/");
    {
        ScopedRegistry registry(dir, qrv::test::InstallationKey(client));
        // Without a configured path the layouts go to c_Data under the client folder.
        SaveGridLayout(QStringLiteral("DS"), kFile, *docs.head);
        EXPECT_TRUE(QFileInfo(client + QStringLiteral("c_Data/DS/KTRV31C.ugs")).isFile());
    }
    {
        // GridViewDataPath in CadrelleC.ini names the layout folder; its path ends with a
        // backslash.
        dir.Write("client/CadrelleC.ini", "[Client Components]\nGridViewDataPath=" + dir.Path().toUtf8() + "views\\\n");
        ScopedRegistry registry(dir, qrv::test::InstallationKey(client));
        SaveGridLayout(QStringLiteral("DS"), kFile, *docs.body, 2);
        EXPECT_TRUE(os::IniFile(dir.Path() + QStringLiteral("views/DS/KTRV31C.ugs"))
                        .SectionExists(QStringLiteral("2_cdsBody1")));

        F(docs.body, "TD007")->SetDisplayWidth(3);
        dir.Write("views/KTRV31C.ugs", "[2_cdsBody1]\nTD007=0;25\n");
        // LEE has no file of his own here, so the shared views file is read for section
        // "2_cdsBody1".
        LoadGridLayout(QStringLiteral("LEE"), kFile, *docs.body, 2);
        EXPECT_EQ(F(docs.body, "TD007")->DisplayWidth(), 25);
        EXPECT_EQ(F(docs.body, "TD007")->Index(), 0);
    }
}

TEST_F(GridLayout, AFolderThatCannotBeMadeIsAnInputOutputError)
{
    // A file lies where the layout folder should be, so the DS folder cannot be made.
    dir.Write("layout", "a file where the folder should be");
    try {
        SaveGridLayoutIn(Layouts(), QStringLiteral("DS"), kFile, *docs.head);
        ADD_FAILURE() << "saved";
    } catch (const InOutError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to create the folder ") + Layouts() + QStringLiteral("DS/"));
    }
    // An empty layout folder is refused with an Exception.
    EXPECT_THROW(SaveGridLayoutIn(QString(), QStringLiteral("DS"), kFile, *docs.head), Exception);
}
