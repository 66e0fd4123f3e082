/*
 * Checks SqlDialect, which turns the table markers and database prefixes in stored statements into
 * names the engine can resolve. A dialect is built from the engine, the schema, the company
 * database name with its local schema, and the system database name with its own schema. Rewrite
 * leaves literals, quoted identifiers and comments alone, turns TOP n into LIMIT n, and on SQLite
 * only replaces RPAD with an expression. A name it cannot place is refused with SqlRefused, and
 * QualifiedTable places a bare table name the same way.
 */
#include "platform/appserver/SqlDialect.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/StorageErrors.h"

#include <gtest/gtest.h>

using namespace qrv::appserver;

namespace {

SqlDialect Lite()
{
    // SQLite: company DEMO resolves to main and system database QRVSYS to sys.
    return SqlDialect(DbKind::SQLite, Schema::Standard(), QStringLiteral("DEMO"), QStringLiteral("main"),
                      QStringLiteral("QRVSYS"), QStringLiteral("sys"));
}

SqlDialect Pg()
{
    // PostgreSQL: company tables go to schema co_demo and system tables to qrv_sys.
    return SqlDialect(DbKind::PostgreSQL, Schema::Standard(), QStringLiteral("DEMO"), QStringLiteral("co_demo"),
                      QStringLiteral("QRVSYS"), QStringLiteral("qrv_sys"));
}

} // namespace

TEST(SqlDialect, RewritesMarkersAndDatabaseNamesButNeverLiterals)
{
    struct Case {
        const char* in;
        const char* sqlite;
        const char* postgres; // nullptr: as for SQLite with co_demo/qrv_sys
    };
    // $$NAME, DEMO..NAME and demo.dbo.NAME (database matched in any case) become the local schema
    // for company tables. System tables go to the system schema whatever prefix was used. The
    // table name keeps its written case, so $$cmsmf gives main.cmsmf. Text in '...' with ''
    // escapes, in "..." and in comments stays as it is.
    const Case cases[] = {
        {"SELECT MF002 FROM $$CMSMF CMSMF WHERE MF001 = 'RMB'",
         "SELECT MF002 FROM main.CMSMF CMSMF WHERE MF001 = 'RMB'",
         "SELECT MF002 FROM co_demo.CMSMF CMSMF WHERE MF001 = 'RMB'"},
        {"SELECT NH003 FROM $$ADMNH WHERE NH001 = 'KTRV31'", "SELECT NH003 FROM main.ADMNH WHERE NH001 = 'KTRV31'",
         "SELECT NH003 FROM co_demo.ADMNH WHERE NH001 = 'KTRV31'"},
        {"(select count(*) FROM DEMO..FCSTD FCSTD where (FCSTC.TC001=FCSTD.TD001))",
         "(select count(*) FROM main.FCSTD FCSTD where (FCSTC.TC001=FCSTD.TD001))",
         "(select count(*) FROM co_demo.FCSTD FCSTD where (FCSTC.TC001=FCSTD.TD001))"},
        {"SELECT * FROM demo.dbo.FCSTC", "SELECT * FROM main.FCSTC", "SELECT * FROM co_demo.FCSTC"},
        // System tables go to the system database whichever database name or marker the text used.
        {"SELECT MB002 FROM QRVSYS..ADMMB", "SELECT MB002 FROM sys.ADMMB", "SELECT MB002 FROM qrv_sys.ADMMB"},
        {"SELECT MB002 FROM $$ADMMB", "SELECT MB002 FROM sys.ADMMB", "SELECT MB002 FROM qrv_sys.ADMMB"},
        {"SELECT MB002 FROM DEMO..ADMMB", "SELECT MB002 FROM sys.ADMMB", "SELECT MB002 FROM qrv_sys.ADMMB"},
        // Plain names are left to the engine's search order.
        {"SELECT MB002,MB011 FROM ADMMB WHERE MB001='KTRV31'", "SELECT MB002,MB011 FROM ADMMB WHERE MB001='KTRV31'",
         nullptr},
        {"SELECT '$$CMSMF', 'DEMO..FCSTC', 'it''s $$FCSTA' FROM $$cmsmf",
         "SELECT '$$CMSMF', 'DEMO..FCSTC', 'it''s $$FCSTA' FROM main.cmsmf",
         "SELECT '$$CMSMF', 'DEMO..FCSTC', 'it''s $$FCSTA' FROM co_demo.cmsmf"},
        {"SELECT \"$$CMSMF\" FROM $$CMSMF", "SELECT \"$$CMSMF\" FROM main.CMSMF",
         "SELECT \"$$CMSMF\" FROM co_demo.CMSMF"},
        {"SELECT 1 /* $$CMSMF */ FROM $$CMSMF -- $$FCSTC\n", "SELECT 1 /* $$CMSMF */ FROM main.CMSMF -- $$FCSTC\n",
         "SELECT 1 /* $$CMSMF */ FROM co_demo.CMSMF -- $$FCSTC\n"},
        {"FCSTC.TC008 LIKE '%$$%' AND FCSTC.TC003 IN (SELECT TA001 FROM $$FCSTA)",
         "FCSTC.TC008 LIKE '%$$%' AND FCSTC.TC003 IN (SELECT TA001 FROM main.FCSTA)",
         "FCSTC.TC008 LIKE '%$$%' AND FCSTC.TC003 IN (SELECT TA001 FROM co_demo.FCSTA)"},
        // SELECT TOP n becomes LIMIT n at the end of its own level.
        {"select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001='RMB'",
         "select MF001,MF003,MF004,MF005,MF006 from main.CMSMF CMSMF where MF001='RMB' LIMIT 1",
         "select MF001,MF003,MF004,MF005,MF006 from co_demo.CMSMF CMSMF where MF001='RMB' LIMIT 1"},
        {"SELECT DISTINCT TOP 5 TC001 FROM $$FCSTC ORDER BY TC001 ",
         "SELECT DISTINCT TC001 FROM main.FCSTC ORDER BY TC001 LIMIT 5 ",
         "SELECT DISTINCT TC001 FROM co_demo.FCSTC ORDER BY TC001 LIMIT 5 "},
        {"SELECT TC001 FROM $$FCSTC WHERE TC003 IN (SELECT TOP 1 TA001 FROM $$FCSTA ORDER BY TA001)",
         "SELECT TC001 FROM main.FCSTC WHERE TC003 IN (SELECT TA001 FROM main.FCSTA ORDER BY TA001 LIMIT 1)",
         "SELECT TC001 FROM co_demo.FCSTC WHERE TC003 IN (SELECT TA001 FROM co_demo.FCSTA ORDER BY TA001 LIMIT 1)"},
        {"SELECT top FROM t WHERE 'SELECT TOP 1' = x", "SELECT top FROM t WHERE 'SELECT TOP 1' = x", nullptr},
        // SQLite has no RPAD; PostgreSQL keeps it.
        {"RPAD(FCSTC.TC001,4,' ')||RPAD(FCSTC.TC002,2,' ') >= '2024  '",
         "substr((FCSTC.TC001) || replace(hex(zeroblob(4)), '00', ' '), 1, 4)||"
         "substr((FCSTC.TC002) || replace(hex(zeroblob(2)), '00', ' '), 1, 2) >= '2024  '",
         "RPAD(FCSTC.TC001,4,' ')||RPAD(FCSTC.TC002,2,' ') >= '2024  '"},
        {"rpad((SELECT MAX(TA001) FROM $$FCSTA), 3)",
         "substr(((SELECT MAX(TA001) FROM main.FCSTA)) || replace(hex(zeroblob(3)), '00', ' '), 1, 3)",
         "rpad((SELECT MAX(TA001) FROM co_demo.FCSTA), 3)"},
    };
    const SqlDialect lite = Lite();
    const SqlDialect pg = Pg();
    for (const Case& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(lite.Rewrite(in), QString::fromUtf8(c.sqlite)) << c.in;
        EXPECT_EQ(pg.Rewrite(in), QString::fromUtf8(c.postgres ? c.postgres : c.sqlite)) << c.in;
    }
}

TEST(SqlDialect, RefusesWhatItCannotPlace)
{
    struct Case {
        const char* in;
        const char* fault;
    };
    // Each case is paired with a word its message must contain. The refusals are: a $$ not
    // directly followed by a name, a database other than this company's, an unknown table, TOP in
    // a statement with UNION, and RPAD given one argument.
    const Case cases[] = {
        {"SELECT * FROM $$ CMSMF", "marker"},
        {"SELECT * FROM t WHERE x = $$", "marker"},
        {"SELECT * FROM OTHER..FCSTC", "not the database of this company"},
        {"SELECT * FROM other.dbo.FCSTC", "not the database of this company"},
        {"SELECT * FROM $$NOSUCH", "Unknown table"},
        {"SELECT TOP 1 TC001 FROM $$FCSTC UNION SELECT TA001 FROM $$FCSTA", "UNION"},
        {"SELECT RPAD(TC001) FROM $$FCSTC", "RPAD"},
    };
    const SqlDialect lite = Lite();
    const SqlDialect pg = Pg();
    for (const Case& c : cases) {
        // Both engines must refuse each case.
        for (const SqlDialect* d : {&lite, &pg}) {
            if (d == &pg && QByteArray(c.fault) == "RPAD")
                continue; // PostgreSQL has RPAD itself and reports the wrong call on its own
            try {
                d->Rewrite(QString::fromUtf8(c.in));
                ADD_FAILURE() << "accepted: " << c.in;
            } catch (const SqlRefused& e) {
                EXPECT_TRUE(e.Message().contains(QLatin1String(c.fault))) << qPrintable(e.Message());
            }
        }
    }
}

TEST(SqlDialect, PlacesTablesForServerStatements)
{
    // QualifiedTable accepts a bare name in any case, writes it upper-cased, and prefixes the
    // schema of the table's location; QRVVS, of location Each, goes to the company schema.
    EXPECT_EQ(Lite().QualifiedTable(QStringLiteral("fcstc")), QStringLiteral("main.FCSTC"));
    EXPECT_EQ(Pg().QualifiedTable(QStringLiteral("ADMMB")), QStringLiteral("qrv_sys.ADMMB"));
    EXPECT_EQ(Pg().QualifiedTable(QStringLiteral("QRVVS")), QStringLiteral("co_demo.QRVVS"));
    // A connection to the system database alone has no company tables, and its own version stamp.
    const SqlDialect system(DbKind::PostgreSQL, Schema::Standard(), QString(), QString(), QStringLiteral("QRVSYS"),
                            QStringLiteral("qrv_sys"));
    EXPECT_EQ(system.QualifiedTable(QStringLiteral("QRVVS")), QStringLiteral("qrv_sys.QRVVS"));
    EXPECT_THROW(system.QualifiedTable(QStringLiteral("FCSTC")), SqlRefused);
    EXPECT_THROW(system.Rewrite(QStringLiteral("SELECT * FROM $$FCSTC")), SqlRefused);
    EXPECT_EQ(system.Rewrite(QStringLiteral("SELECT * FROM QRVSYS..QRVMA")),
              QStringLiteral("SELECT * FROM qrv_sys.QRVMA"));
    // Unknown names throw; only the base qrv::Exception type is required here.
    EXPECT_THROW(Lite().QualifiedTable(QStringLiteral("NOSUCH")), qrv::Exception);
}
