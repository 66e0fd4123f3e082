/*
 * Tests how the data module handles audit columns on the fixture's client dataset. It covers
 * stamping a record when it is created or edited, normalising the stamped FLAG before saving, and
 * recognising, hiding, showing and labelling audit columns. It also covers filling the null fields
 * of a new record. Fields must be declared before CreateDataSet runs. A negative FLAG marks a
 * record already stamped in the current edit, and NormaliseFlags makes it positive again.
 */
#include "tests/datamodules/RadicalFixture.h"

#include "platform/automation/Exceptions.h"
#include "platform/dataset/DateField.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/IntegerField.h"
#include "platform/dataset/LargeIntField.h"
#include "platform/dataset/SmallIntField.h"
#include "platform/dataset/StringField.h"

#include <QDir>

using namespace qrv;
using namespace qrv::test;
using dataset::Field;

namespace {

// A document table's audit columns (without COMPANY, as the statement tables have it) on a record of the
// data module's own dataset.
class AuditTest : public RadicalTest {
protected:
    // The audit columns are read-only, as a form holds them, yet the stamp still writes them. The
    // user group and today's date are fixed so that every expectation is a known string.
    AuditTest()
    {
        for (const char* name : {"CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"})
            Declare<dataset::StringField>(QString::fromLatin1(name), 17)->SetReadOnly(true);
        Declare<dataset::StringField>(QStringLiteral("TC001"), 4);
        brokers_.UserGroup = QStringLiteral("FIN");
        dm_->Today = QStringLiteral("20261208");
        cds_->CreateDataSet();
    }
    QString V(const char* name) const { return cds_->FieldByName(QString::fromLatin1(name))->AsString(); }
};

// An appended record gets its creator, group, creation date and a FLAG of -1. That negative flag
// makes a second stamp in the same edit change nothing.
TEST_F(AuditTest, ANewRecordIsStampedOnceWithItsCreation)
{
    cds_->Append();
    dm_->StampAudit(*cds_);
    EXPECT_EQ(V("CREATOR"), QStringLiteral("DS"));
    EXPECT_EQ(V("USR_GROUP"), QStringLiteral("FIN"));
    EXPECT_EQ(V("CREATE_DATE"), QStringLiteral("20261208"));
    EXPECT_EQ(V("FLAG"), QStringLiteral("-1"));
    EXPECT_EQ(V("MODIFIER"), QString());
    // Stamped already in this edit: a second stamp changes nothing.
    dm_->Today = QStringLiteral("20261209");
    brokers_.UserID = QStringLiteral("OTHER");
    dm_->StampAudit(*cds_);
    EXPECT_EQ(V("CREATOR"), QStringLiteral("DS"));
    EXPECT_EQ(V("CREATE_DATE"), QStringLiteral("20261208"));
    EXPECT_EQ(V("FLAG"), QStringLiteral("-1"));
}

// An edit sets a flag f to -((f + 1) mod 1000). "5" gives -6, "1500" gives -(1501 mod 1000) =
// -501, and "999" wraps to 0. Empty or non-numeric text counts as 0. A flag that is already
// negative, like "-3", is kept and no modifier is written.
TEST_F(AuditTest, AnEditCountsTheFlagOnModuloAThousand)
{
    struct Case {
        const char* flag;
        const char* stamped;
    };
    const Case cases[] = {{"", "-1"},   {"0", "-1"},  {"5", "-6"},      {"998", "-999"},
                          {"999", "0"}, {"x1", "-1"}, {"1500", "-501"}, {"-3", "-3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("FLAG ") + c.flag);
        cds_->Append();
        cds_->FieldByName(QStringLiteral("TC001"))->SetAsString(QStringLiteral("2026"));
        Field* flag = cds_->FieldByName(QStringLiteral("FLAG"));
        // FLAG is read-only, so it is opened only long enough to seed the case's starting value.
        flag->SetReadOnly(false);
        flag->SetAsString(QString::fromLatin1(c.flag));
        flag->SetReadOnly(true);
        cds_->Post();
        cds_->Edit();
        dm_->StampAudit(*cds_);
        EXPECT_EQ(V("FLAG"), QString::fromLatin1(c.stamped));
        // Only a flag that was not already negative gets MODIFIER and MODI_DATE; "x1" and ""
        // convert to 0 and so count.
        const bool stamped = QString::fromLatin1(c.flag).toInt() >= 0;
        EXPECT_EQ(V("MODIFIER"), stamped ? QStringLiteral("DS") : QString());
        EXPECT_EQ(V("MODI_DATE"), stamped ? QStringLiteral("20261208") : QString());
        EXPECT_EQ(V("CREATOR"), QString());
        cds_->Cancel();
    }
}

// A posted record in browse state is outside any edit, so nothing is stamped.
TEST_F(AuditTest, ABrowsedRecordIsNotStamped)
{
    cds_->Append();
    cds_->Post();
    dm_->StampAudit(*cds_);
    EXPECT_EQ(V("FLAG"), QString());
    EXPECT_EQ(V("CREATOR"), QString());
}

TEST_F(AuditTest, NormalisingTurnsTheStampedFlagPositiveAndPosts)
{
    int posts = 0;
    cds_->BeforePost = [&posts](dataset::ClientDataSet&) { ++posts; };
    cds_->Append();
    dm_->StampAudit(*cds_);
    // Normalising flips -1 to 1 and posts the record, yet posts stays 0: BeforePost is detached
    // for that post and reattached afterwards.
    EXPECT_TRUE(dm_->NormaliseFlags(*cds_, false));
    EXPECT_EQ(V("FLAG"), QStringLiteral("1"));
    EXPECT_EQ(cds_->State(), dataset::DataSetState::Browse);
    // The dataset's own handlers were away while the flag was put right, and are back.
    EXPECT_EQ(posts, 0);
    ASSERT_TRUE(cds_->BeforePost);
    cds_->Edit();
    dm_->StampAudit(*cds_);
    // The next edit counts on from the normalised 1: -(1 + 1) = -2.
    EXPECT_EQ(V("FLAG"), QStringLiteral("-2"));
    // An ordinary post runs the handler once; normalising the browsed record then flips -2 to 2
    // without running it.
    cds_->Post();
    EXPECT_EQ(posts, 1);
    dm_->NormaliseFlags(*cds_, false);
    EXPECT_EQ(V("FLAG"), QStringLiteral("2"));
    EXPECT_EQ(posts, 1);
}

// Names match in any case but only as whole names: COMPANY counts, while FLAGS and CREATE do not.
TEST_F(AuditTest, AuditFieldsAreKnownByNameInAnyCase)
{
    for (const char* name : {"COMPANY", "creator", "Usr_Group", "CREATE_DATE", "MODIFIER", "modi_date", "FLAG"})
        EXPECT_TRUE(TdmRadical::IsAuditField(QString::fromLatin1(name))) << name;
    for (const char* name : {"", "TC001", "FLAGS", "CREATE"})
        EXPECT_FALSE(TdmRadical::IsAuditField(QString::fromLatin1(name))) << name;
}

TEST_F(AuditTest, AuditFieldsAreShownOrHiddenAndLabelled)
{
    // Hiding the audit columns also clears read-only on every field, the audit ones included.
    // Showing them makes FLAG visible and read-only again.
    dm_->ShowAuditFields(*cds_, false);
    for (Field* field : cds_->Fields()) {
        const bool audit = TdmRadical::IsAuditField(field->FieldName());
        EXPECT_EQ(field->Visible(), !audit) << field->FieldName().toStdString();
        EXPECT_EQ(field->ReadOnly(), false) << field->FieldName().toStdString();
    }
    dm_->ShowAuditFields(*cds_, true);
    EXPECT_TRUE(F("FLAG")->Visible());
    EXPECT_TRUE(F("FLAG")->ReadOnly());

    dm_->SetAuditLabels(*cds_);
    const std::pair<const char*, const char*> labels[] = {{"CREATOR", "录入者"},       {"USR_GROUP", "组编号"},
                                                          {"CREATE_DATE", "录入日期"}, {"MODIFIER", "更改者"},
                                                          {"MODI_DATE", "更改日期"},   {"FLAG", "标识"}};
    for (const auto& [name, label] : labels)
        EXPECT_EQ(F(name)->DisplayLabel(), QString::fromUtf8(label)) << name;
    EXPECT_EQ(F("TC001")->DisplayLabel(), QStringLiteral("TC001"));
    // The stamp dates are shown by the date kind.
    dm_->DateKind = 3;
    cds_->Append();
    dm_->StampAudit(*cds_);
    EXPECT_EQ(F("CREATE_DATE")->DisplayText(), QStringLiteral("08/12/2026"));
}

// The package in the working directory supplies only the creator entry, so FLAG falls back to its
// built-in label.
TEST_F(AuditTest, AuditLabelsComeFromTheLanguagePackage)
{
    dir_.Write(QStringLiteral("TdmRadical.Lng"),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><TdmRadical><sCreator Msg=\"Creator\"/></TdmRadical>");
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir_.Path());
    dm_->SetAuditLabels(*cds_);
    QDir::setCurrent(previous);
    EXPECT_EQ(F("CREATOR")->DisplayLabel(), QStringLiteral("Creator"));
    EXPECT_EQ(F("FLAG")->DisplayLabel(), QStringLiteral("标识"));
}

// Null fields of a new record are filled without the field rules running; fields of other types stay null.
class FillNullFieldsTest : public RadicalTest {};

// Every field gets a validator that throws and a change handler that counts, so ran staying 0
// shows that neither ran. Strings become empty text and small, integer and float fields become 0,
// read-only AMOUNT included. Large-integer and date fields stay null.
TEST_F(FillNullFieldsTest, NullFieldsTakeAnEmptyTextOrZeroWithoutTheirHandlers)
{
    Declare<dataset::StringField>(QStringLiteral("TEXT"), 10);
    Declare<dataset::StringField>(QStringLiteral("KEPT"), 10);
    Declare<dataset::SmallIntField>(QStringLiteral("SMALL"));
    Declare<dataset::IntegerField>(QStringLiteral("INT"));
    Declare<dataset::FloatField>(QStringLiteral("AMOUNT"))->SetReadOnly(true);
    Declare<dataset::LargeIntField>(QStringLiteral("LARGE"));
    Declare<dataset::DateField>(QStringLiteral("DAY"));
    int ran = 0;
    for (Field* field : cds_->Fields()) {
        field->OnValidate = [&ran](Field&) {
            ++ran;
            throw Exception(QStringLiteral("a rule ran"));
        };
        field->OnChange = [&ran](Field&) { ++ran; };
    }
    cds_->CreateDataSet();
    cds_->Append();
    // KEPT takes a value with its throwing validator off, to show that fields already holding data
    // are kept. ran is reset because KEPT's change handler still ran.
    F("KEPT")->OnValidate = nullptr;
    F("KEPT")->SetAsString(QStringLiteral("x"));
    F("KEPT")->OnValidate = [&ran](Field&) { ++ran; };
    ran = 0;

    dm_->FillNullFields(*cds_);
    EXPECT_EQ(ran, 0);
    EXPECT_FALSE(F("TEXT")->IsNull());
    EXPECT_EQ(F("TEXT")->AsString(), QString());
    EXPECT_EQ(F("KEPT")->AsString(), QStringLiteral("x"));
    for (const char* name : {"SMALL", "INT", "AMOUNT"}) {
        EXPECT_FALSE(F(name)->IsNull()) << name;
        EXPECT_EQ(F(name)->AsInteger(), 0) << name;
    }
    EXPECT_TRUE(F("AMOUNT")->ReadOnly());
    EXPECT_TRUE(F("LARGE")->IsNull());
    EXPECT_TRUE(F("DAY")->IsNull());
    // The rules are back afterwards.
    EXPECT_THROW(F("TEXT")->SetAsString(QStringLiteral("y")), Exception);
}

} // namespace
