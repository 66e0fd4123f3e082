/*
 * Tests password hashing and the user directory that the app server reads from its system
 * database. The PasswordHash test calls Make and Verify directly. Each UserDirectoryTest case runs
 * once on SQLite and once on PostgreSQL, with the system database opened after the demo server
 * fixture has set up storage. The cases log in demo users, replace or add hashes through
 * SetPassword, and change rows with raw SQL on tables named through Table. They also check that a
 * user gets rights on a company through its own row or through any group it belongs to.
 */
#include "platform/appserver/UserDirectory.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/PasswordHash.h"
#include "platform/appserver/Storage.h"
#include "platform/automation/Exceptions.h"
#include "tests/platform/appserver/DemoServerTest.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;
using namespace qrv::appserver;
using qrv::test::BackendName;
using qrv::test::DemoServerTest;
using qrv::test::OnPostgreSQL;
using qrv::test::OnSQLite;
using qrv::test::S;

namespace {

// The password the demo users ship with.
const QString kDemoPassword = QStringLiteral("qrv-demo");

// The hash must start with the argon2id prefix, and the plain password must not appear in it.
TEST(PasswordHash, VerifiesOnlyTheHashedPasswordWithItsOwnSalt)
{
    const QString hash = PasswordHash::Make(S("密码 1"));
    EXPECT_TRUE(hash.startsWith(QLatin1String("$argon2id$")));
    // Two hashes of the same text differ, so Verify must take the salt from the stored text rather
    // than rebuild the hash from the password alone.
    EXPECT_NE(PasswordHash::Make(S("密码 1")), hash); // salted
    EXPECT_FALSE(hash.contains(S("密码")));
    // Only the first row, the right password against its own hash, is accepted. An empty password,
    // plain text stored as if it were a hash, an empty stored text and a hash with another
    // algorithm prefix must each return false; an exception would fail the test.
    const struct {
        const char* name;
        QString stored;
        QString password;
        bool accepted;
    } cases[] = {
        {"the password", hash, S("密码 1"), true},
        {"another password", hash, S("密码 2"), false},
        {"an empty password", hash, QString(), false},
        {"a stored text that is no hash", S("密码 1"), S("密码 1"), false},
        {"an empty stored text", QString(), QString(), false},
        {"a hash of another function", QStringLiteral("$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA"), S("x"), false},
    };
    // The case name goes into the failure message, so a failing row can be told apart from the
    // others.
    for (const auto& c : cases)
        EXPECT_EQ(PasswordHash::Verify(c.stored, c.password), c.accepted) << c.name;
}

// Adds the opened system database to the demo server fixture. The base SetUp runs first because
// storage_ is only ready after it.
template <class Backend> class UserDirectoryTest : public DemoServerTest<Backend> {
protected:
    void SetUp() override
    {
        DemoServerTest<Backend>::SetUp();
        // If the base SetUp leaves storage_ null, system_ is left empty instead of being opened.
        if (this->storage_)
            system_ = this->storage_->OpenSystem();
    }
    std::unique_ptr<Database> system_;
};

using Backends = ::testing::Types<OnSQLite, OnPostgreSQL>;
// BackendName supplies the suffix that each typed instance gets in its test name.
TYPED_TEST_SUITE(UserDirectoryTest, Backends, BackendName);

} // namespace

// Ids are matched with case intact and passwords exactly: the upper-cased password and the
// lower-case id "ds" both fail.
TYPED_TEST(UserDirectoryTest, TheDemoUsersLogInWithTheDemoPasswordOnly)
{
    UserDirectory users(*this->system_);
    EXPECT_TRUE(users.CheckPassword(QStringLiteral("DS"), kDemoPassword));
    EXPECT_TRUE(users.CheckPassword(QStringLiteral("CW01"), kDemoPassword));
    EXPECT_FALSE(users.CheckPassword(QStringLiteral("DS"), QStringLiteral("QRV-DEMO")));
    EXPECT_FALSE(users.CheckPassword(QStringLiteral("ds"), kDemoPassword));
    EXPECT_FALSE(users.CheckPassword(QStringLiteral("NOBODY"), kDemoPassword));
    // A name that carries quotes and an OR clause must be refused like any unknown id.
    EXPECT_FALSE(users.CheckPassword(QStringLiteral("DS' OR '1'='1"), kDemoPassword));
}

TYPED_TEST(UserDirectoryTest, SetPasswordReplacesTheHashAndADisabledUserCannotLogIn)
{
    UserDirectory users(*this->system_);
    // Once SetPassword has run, the demo password no longer works, so the new hash replaces the
    // old one instead of being added beside it.
    users.SetPassword(QStringLiteral("CW01"), S("新密码"));
    EXPECT_TRUE(users.CheckPassword(QStringLiteral("CW01"), S("新密码")));
    EXPECT_FALSE(users.CheckPassword(QStringLiteral("CW01"), kDemoPassword));
    // A user without a hash yet gets one.
    this->system_
        ->Exec(QStringLiteral("INSERT INTO %1 (MA001, MA002, MA003, MA004, MA005) VALUES ('NEW', 'x', 'FIN', 'Y', 'N')")
                   .arg(this->system_->Table(QStringLiteral("QRVMA"))))
        .finish();
    // The row inserted above has no hash, so even an empty password is refused until SetPassword
    // gives it one.
    EXPECT_FALSE(users.CheckPassword(QStringLiteral("NEW"), QString()));
    users.SetPassword(QStringLiteral("NEW"), QStringLiteral("first"));
    EXPECT_TRUE(users.CheckPassword(QStringLiteral("NEW"), QStringLiteral("first")));

    // Setting MA004 to 'N' on the NEW row makes IsActive false. CheckPassword then refuses the
    // right password too, so it checks activity as well as the hash.
    this->system_
        ->Exec(QStringLiteral("UPDATE %1 SET MA004 = 'N' WHERE MA001 = 'NEW'")
                   .arg(this->system_->Table(QStringLiteral("QRVMA"))))
        .finish();
    EXPECT_FALSE(users.IsActive(QStringLiteral("NEW")));
    EXPECT_FALSE(users.CheckPassword(QStringLiteral("NEW"), QStringLiteral("first")));

    // An unknown user and an empty password must each throw Exception with exactly these messages.
    // ADD_FAILURE flags a call that returned instead of throwing.
    const struct {
        const char* user;
        QString password;
        const char* error;
    } refused[] = {
        {"NOBODY", QStringLiteral("x"), "There is no user NOBODY"},
        {"DS", QString(), "The password of DS must not be empty"},
    };
    for (const auto& c : refused) {
        try {
            users.SetPassword(QString::fromUtf8(c.user), c.password);
            ADD_FAILURE() << c.user;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
        }
    }
    // The refused empty password left DS's existing hash in place.
    EXPECT_TRUE(users.CheckPassword(QStringLiteral("DS"), kDemoPassword));
}

TYPED_TEST(UserDirectoryTest, RightsComeFromTheUserOrAnyOfItsGroups)
{
    // CreateCompany registers ACME with database ACME. DatabaseOf maps a company id to its
    // database, CompanyOf finds the id from lower case, and an unknown id gives an empty string.
    this->storage_->CreateCompany(QStringLiteral("ACME"), S("示例实业有限公司"), QStringLiteral("ACME"));
    UserDirectory users(*this->system_);
    EXPECT_EQ(users.DatabaseOf(QStringLiteral("ACME")), QStringLiteral("ACME"));
    EXPECT_EQ(users.CompanyOf(QStringLiteral("acme")), QStringLiteral("ACME"));
    EXPECT_EQ(users.DatabaseOf(QStringLiteral("NOPE")), QString());
    EXPECT_TRUE(users.HasRights(QStringLiteral("DS"), QStringLiteral("DEMO")));   // its own row
    EXPECT_TRUE(users.HasRights(QStringLiteral("CW01"), QStringLiteral("DEMO"))); // its group FIN
    // ACME has no rights row yet, so neither user has rights there.
    EXPECT_FALSE(users.HasRights(QStringLiteral("CW01"), QStringLiteral("ACME")));
    EXPECT_FALSE(users.HasRights(QStringLiteral("DS"), QStringLiteral("ACME")));
    // DS belongs to FIN besides its main group ADMIN.
    this->system_
        ->Exec(QStringLiteral("INSERT INTO %1 (ME001, ME002, ME003, ME004) VALUES ('ACME', 'G', 'FIN', 'KTRV31')")
                   .arg(this->system_->Table(QStringLiteral("QRVME"))))
        .finish();
    // The single QRVME row for group FIN on ACME now gives rights to both DS and CW01, with no row
    // for either user.
    EXPECT_TRUE(users.HasRights(QStringLiteral("DS"), QStringLiteral("ACME")));
    EXPECT_TRUE(users.HasRights(QStringLiteral("CW01"), QStringLiteral("ACME")));
}
