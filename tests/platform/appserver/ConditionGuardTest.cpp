/*
 * Tables of SQL texts are run through ConditionGuard for both SQLite and PostgreSQL, checking
 * which conditions, ORDER BY lists, single SELECTs and changing statements it accepts and which it
 * refuses. RunCases builds one guard per engine and skips the cases marked for the other engine.
 * It expects an accepted text to pass without throwing, and a refused one to throw SqlRefused
 * whose message contains the case's fragment. The last test builds guards with an explicit list of
 * changeable tables and checks the table name CheckTransactionSql returns.
 */
#include "platform/appserver/ConditionGuard.h"
#include "platform/appserver/StorageErrors.h"

#include <gtest/gtest.h>

using namespace qrv::appserver;

namespace {

// Selects which of the guard's four checks a case goes through.
enum class Text { Condition, Order, SimpleSql, TransactionSql };

// Which engines a case applies to.
enum Engines { Both, SQLiteOnly, PostgresOnly };

// One row of a case table. The engines field defaults to Both, so most rows give only the text
// kind, the SQL and the expected refusal.
struct Case {
    Text text;
    const char* sql;
    const char* refusal; // nullptr: accepted; else a part of the refusal's message
    Engines engines = Both;
};

// Runs the check that the case's kind names and throws away any result, so only whether it throws
// matters here.
void Check(const ConditionGuard& guard, const Case& c)
{
    const QString sql = QString::fromUtf8(c.sql);
    switch (c.text) {
    case Text::Condition: guard.CheckCondition(sql); break;
    case Text::Order: guard.CheckOrder(sql); break;
    case Text::SimpleSql: guard.CheckSimpleSql(sql); break;
    case Text::TransactionSql: guard.CheckTransactionSql(sql); break;
    }
}

// Each engine gets a guard from the one-argument constructor; the accepted ATTACH statements in
// the tables show that this guard lets changes to ATTACH through.
void RunCases(const std::vector<Case>& cases)
{
    for (DbKind kind : {DbKind::SQLite, DbKind::PostgreSQL}) {
        const ConditionGuard guard(kind);
        const char* engine = kind == DbKind::SQLite ? "SQLite" : "PostgreSQL";
        for (const Case& c : cases) {
            // A SQLiteOnly case is skipped on PostgreSQL and a PostgresOnly one on SQLite; Both
            // runs on each.
            if ((c.engines == SQLiteOnly && kind != DbKind::SQLite) ||
                (c.engines == PostgresOnly && kind != DbKind::PostgreSQL))
                continue;
            if (!c.refusal) {
                EXPECT_NO_THROW(Check(guard, c)) << engine << ": " << c.sql;
                continue;
            }
            // A refused case must throw. Returning normally records a failure naming the engine,
            // and a SqlRefused is checked for the expected fragment. Any other exception is not
            // caught here and fails the test through gtest.
            try {
                Check(guard, c);
                ADD_FAILURE() << engine << " accepted: " << c.sql;
            } catch (const SqlRefused& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.refusal)))
                    << engine << ": " << c.sql << " -> " << qPrintable(e.Message());
            }
        }
    }
}

} // namespace

TEST(ConditionGuard, AcceptsTheConditionsTheClientsBuild)
{
    RunCases({
        {Text::Condition, "", nullptr},
        {Text::Condition, "   ", nullptr},
        {Text::Condition, " (FCSTC.TC001 = '2024' ) ", nullptr},
        {Text::Condition, " (T.A = 'x')  OR (T.B = 1 ) ", nullptr},
        {Text::Condition, "(FCSTC.TC008 like 'AB%') and (FCSTC.TC008 like '%it''s%')", nullptr},
        {Text::Condition, "FCSTC.TC008 LIKE '%;--/*$$?%'", nullptr},
        {Text::Condition, "FCSTC.TC003 in ('01','02','11')", nullptr},
        {Text::Condition, "(SUBSTRING(FCSTC.CREATE_DATE ,1,8 ) >= '20240101')", nullptr},
        {Text::Condition,
         "(FCSTC.TC001 = '2024') and  ( select count(*) FROM DEMO..FCSTD FCSTD LEFT JOIN $$FCSTB FCSTB ON "
         "FCSTB.TB001 = FCSTD.TD003 where  (FCSTC.TC001=FCSTD.TD001) and  ( (FCSTD.TD007 < 0) ) ) > 0 ",
         nullptr},
        {Text::Condition, "RPAD(FCSTC.TC001,4,' ')||RPAD(FCSTC.TC002,2,' ') >= '2024  '", nullptr},
        {Text::Condition, "FCSTD.TD007 < 0", nullptr},
        {Text::Condition, "CASE WHEN FCSTC.TC004 = '1' THEN FCSTC.TC005 ELSE 'HKD' END = 'RMB'", nullptr},
        {Text::Condition, "FCSTC.TC008 = '合并;报表'", nullptr},
        // Well formed, so accepted: what a condition selects is not the guard's to judge.
        {Text::Condition, "TC001 = 'x' OR '1'='1'", nullptr},
        {Text::Condition, "FCSTC.TD007::numeric > 1", nullptr, PostgresOnly},
        {Text::Condition, "[TC001] = '2024'", nullptr, SQLiteOnly},
        {Text::Order, "FCSTC.TC001 desc,FCSTC.TC002 asc", nullptr},
        {Text::Order, "TC001,TC002,TC003,TC004", nullptr},
        {Text::SimpleSql, "SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='KTRV31'", nullptr},
        {Text::SimpleSql, "select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001='RMB'", nullptr},
        {Text::SimpleSql, " SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = 'KTRV31' AND CompanyID = 'DEMO'",
         nullptr},
        {Text::SimpleSql,
         " SELECT TL006,TL013,TL012 FROM $$ADMTK ADMTK  LEFT JOIN $$ADMTL ADMTL ON TK001 = TL001 AND TL010 = 'Y'  "
         "WHERE  "
         "TL012 <> ''  AND TK003 = 'Y' AND TL005 = 'Z01' AND TL003 = 'KTRV31' ORDER BY TL011 ",
         nullptr},
        {Text::SimpleSql,
         "SELECT * FROM ADMMR AS ADMMR  WHERE MR001='KTRV31' and (MR004='TC005' or MR005='TC005')  order by MR011",
         nullptr},
        {Text::SimpleSql, "SELECT TA001 FROM $$FCSTA UNION SELECT TG001 FROM $$ACTTG", nullptr},
        {Text::TransactionSql,
         " DELETE FROM ATTACH  WHERE Parent = 'KTRV31'        AND CompanyID = 'DEMO'        AND KeyValues = "
         "'2024||12||01||1' ",
         nullptr},
        {Text::TransactionSql,
         "INSERT INTO $$ATTACH (Parent, CompanyID, KeyValues, SeqNo) VALUES ('KTRV31','DEMO','k','0002')", nullptr},
        {Text::TransactionSql, "UPDATE DEMO..ATTACH SET FileName = 'a;b.pdf' WHERE SeqNo = '0001'", nullptr},
    });
}

// Functions from the allow list pass in any case and with a space before the parenthesis, as in
// "lower (TC009)". The SQLite-only and PostgreSQL-only rows hold functions allowed on just that
// engine.
TEST(ConditionGuard, AllowsTheFunctionsAndKeywordsClientTextsNeed)
{
    RunCases({
        {Text::Condition, "upper(TC008) LIKE 'AB%' AND lower (TC009) <> 'x'", nullptr},
        {Text::Condition, "COALESCE(TC008, '') = '' OR NULLIF(TC008, 'x') IS NULL", nullptr},
        {Text::Condition, "SUBSTR(TC001, 1, 2) = '20' AND length(trim(TC008)) > 0", nullptr},
        {Text::Condition, "CAST(TD007 AS NUMERIC(18,4)) > 1 AND abs(round(TD007, 2)) < 100", nullptr},
        {Text::Condition, "NOT (TC003 IN ('01','02')) AND EXISTS (SELECT 1 FROM $$FCSTD WHERE TD001 = TC001)", nullptr},
        {Text::Condition, "TC001 IN (SELECT max(TD001) FROM $$FCSTD GROUP BY TD002 HAVING count(*) > 1)", nullptr},
        {Text::Condition, "replace(TC008, 'a', 'b') = 'b' AND instr(TC008, 'x') > 0", nullptr, SQLiteOnly},
        {Text::Condition, "strftime('%Y', CREATE_DATE) = '2024' AND ifnull(TC008, '') = ''", nullptr, SQLiteOnly},
        {Text::Condition, "to_char(now(), 'YYYY') = TC001 AND strpos(TC008, 'x') > 0", nullptr, PostgresOnly},
        {Text::Condition, "TD007::numeric(18,4) > 1 AND date_part('year', now()) > 2000", nullptr, PostgresOnly},
        {Text::SimpleSql, "SELECT TA001, count(*), sum(TA003) FROM $$FCSTA GROUP BY TA001", nullptr},
        {Text::TransactionSql, "INSERT INTO ATTACH (Parent, SeqNo) VALUES (upper('a'), '0001')", nullptr},
    });
}

// The refusal message must name the function. Besides functions never allowed, an allowed name is
// refused when qualified with a schema, written as a quoted identifier, or used on the engine it
// does not belong to, as strftime on PostgreSQL.
TEST(ConditionGuard, RefusesEveryFunctionOffTheAllowList)
{
    RunCases({
        // Functions that run SQL passed as text reach everything else from a read-only call.
        {Text::SimpleSql, "SELECT * FROM ts_stat('SELECT to_tsvector(pg_read_file(''/etc/passwd''))')", "ts_stat"},
        {Text::SimpleSql, "SELECT ts_rewrite('a'::tsquery, 'SELECT pg_sleep(1000)::text::tsquery, ''b''::tsquery')",
         "ts_rewrite"},
        {Text::Condition, "query_to_xml('SELECT pg_sleep(1000)', true, true, '') IS NULL", "query_to_xml"},
        {Text::Condition, "pg_create_physical_replication_slot('x') IS NULL", "pg_create_physical_replication_slot"},
        {Text::Condition, "(SELECT count(*) FROM generate_series(1, 1000000000)) > 0", "generate_series"},
        {Text::Condition, "sqlite_version() > ''", "sqlite_version"},
        {Text::Condition, "randomblob(1000000000) IS NULL", "randomblob"},
        {Text::Condition, "current_setting('is_superuser') = 'on'", "current_setting"},
        {Text::Condition, "TC001 IN (SELECT name FROM pragma_table_info('FCSTC'))", "pragma_table_info"},
        // Allowed names reached another way: qualified, quoted, or spelled for the other engine.
        {Text::Condition, "sys.upper(TC008) = 'X'", "upper"},
        {Text::Condition, "pg_catalog.upper(TC008) = 'X'", "upper"},
        {Text::Condition, "\"upper\"(TC008) = 'X'", "upper"},
        {Text::Condition, "[upper](TC008) = 'X'", "upper", SQLiteOnly},
        {Text::Condition, "strftime('%Y', CREATE_DATE) = '2024'", "strftime", PostgresOnly},
        {Text::Condition, "to_char(CREATE_DATE, 'YYYY') = '2024'", "to_char", SQLiteOnly},
        {Text::Order, "random()", "random"},
    });
}

// Every binding form the engines know is refused, including ones mixed with a "::" cast. On
// PostgreSQL, $year is refused by the dollar rule instead, whose message differs. TC001::text
// shows that a cast alone is not taken for a placeholder.
TEST(ConditionGuard, RefusesEveryPlaceholderForm)
{
    RunCases({
        {Text::Condition, "TC001 = ?1", "placeholders"},
        {Text::Condition, "TC001 = #year", "placeholders"},
        {Text::Condition, "TC001 = #1", "placeholders"},
        {Text::Condition, "TC001 = @::year", "placeholders"},
        {Text::Condition, "TC001 = :::year", "placeholders"},
        {Text::Condition, "TC001 = #::year", "placeholders"},
        {Text::Condition, "TC001 = @year::x(1)", "placeholders"},
        {Text::Condition, "TC001 = $::year", "placeholders"},
        {Text::Condition, "TC001 = $year", "placeholders", SQLiteOnly},
        {Text::Condition, "TC001 = $year", "\"$\" may only stand", PostgresOnly},
        {Text::Order, "#TC001", "placeholders"},
        {Text::SimpleSql, "SELECT TA001 FROM $$FCSTA WHERE TA001 = @::a", "placeholders"},
        {Text::TransactionSql, "DELETE FROM ATTACH WHERE Parent = #p", "placeholders"},
        // A cast is no placeholder.
        {Text::Condition, "TC001::text = '2024'", nullptr, PostgresOnly},
    });
}

// Each row pairs a text with the check it must fail. The groups cover a second statement after
// ";", trailing tokens that leave more than one expression, and comments. They also cover unclosed
// quotes, comments and parentheses, clause words such as UNION, ORDER, LIMIT and INTO, changing
// statements nested in a condition, placeholders, dollar quoting, PostgreSQL's E'' and U& escapes,
// control characters and functions off the allow list.
TEST(ConditionGuard, RefusesInjectionAttempts)
{
    // The same text can fail in different ways per engine. In "[a'] = 1; DROP TABLE FCSTC", SQLite
    // reads [a'] as a quoted name and then meets the ";", while PostgreSQL takes the ' as an
    // unclosed string. Later rows refuse the QRVPW table under any qualifier, quoting or case,
    // another company's schema on PostgreSQL, and the *_to_xml functions. They also refuse
    // changing statements that aim at a table outside the allowed list, omit FROM, qualify the
    // table, or are not INSERT, UPDATE or DELETE.
    RunCases({
        {Text::Condition, "1=1; DROP TABLE FCSTC", "\";\""},
        {Text::Condition, "x' OR '1'='1", "not one expression"},
        {Text::Condition, "TC001 = 'x' '1'", "not one expression"},
        {Text::Condition, "TC007 = 1 2", "not one expression"},
        {Text::Condition, "x' OR '1'='1' --", "not one expression"},
        {Text::Condition, "TC001 = '2024' -- and TC002 = '12'", "comments"},
        {Text::Condition, "TC001 = '2024' /* and TC002 = '12' */", "comments"},
        {Text::Condition, "TC001 = '2024' /* never closed", "comment"},
        {Text::Condition, "TC001 = '2024", "unbalanced quotes"},
        {Text::Condition, "TC001 = \"2024", "unbalanced quotes"},
        {Text::Condition, "(TC001 = '2024'", "unbalanced parentheses"},
        {Text::Condition, "TC001 = '2024')", "unbalanced parentheses"},
        {Text::Condition, "1=1) UNION (SELECT MA001 FROM QRVMA", "unbalanced parentheses"},
        {Text::Condition, "1=0 UNION SELECT MA001 FROM QRVMA", "UNION"},
        {Text::Condition, "1=1 ORDER BY 1", "ORDER"},
        {Text::Condition, "TC001 = '2024' LIMIT 1", "LIMIT"},
        {Text::Condition, "TC003 IN (DELETE FROM FCSTC RETURNING TC003)", "DELETE"},
        {Text::Condition, "TC003 IN (SELECT TA001 INTO x FROM FCSTA)", "INTO"},
        {Text::Condition, "EXISTS (UPDATE FCSTC SET TC008 = 'x' RETURNING 1)", "UPDATE"},
        {Text::Condition, "TC001 = ?", "placeholders"},
        {Text::Condition, "TC001 = :year", "placeholders"},
        {Text::Condition, "TC001 = @year", "placeholders"},
        {Text::Condition, "TC001 = :1", "placeholders", SQLiteOnly},
        {Text::Condition, "TC001 = @2", "placeholders", SQLiteOnly},
        {Text::Condition, "TC001 = $1", "placeholders"},
        {Text::Condition, "TC008 = $a$'; DROP TABLE FCSTC; --$a$", "\"$\" may only stand", PostgresOnly},
        {Text::Condition, "TC008 = $a$'; DROP TABLE FCSTC; --$a$", "placeholders", SQLiteOnly},
        {Text::Condition, "TC008 = $$ DROP", "\"$\" may only stand"},
        {Text::Condition, "TC008 = E'\\' OR 1=1 --'", "escape", PostgresOnly},
        {Text::Condition, "TC008 = U&'\\0041'", "escape", PostgresOnly},
        {Text::Condition, "[a'] = 1; DROP TABLE FCSTC", "\";\"", SQLiteOnly},
        {Text::Condition, "[a'] = 1; DROP TABLE FCSTC", "unbalanced quotes", PostgresOnly},
        {Text::Condition, "TC001 = '2024'\x01", "control characters"},
        {Text::Condition, "pg_sleep(10) IS NULL", "pg_sleep"},
        {Text::Condition, "\"pg_sleep\" (10) IS NULL", "pg_sleep"},
        {Text::Condition, "pg_catalog.pg_sleep(10) IS NULL", "pg_sleep"},
        {Text::Condition, "set_config('search_path', 'public', false) = 'x'", "set_config"},
        {Text::Condition, "lo_import('/etc/passwd') > 0", "lo_import"},
        {Text::Condition, "length(pg_read_file('/etc/passwd')) > 0", "pg_read_file"},
        {Text::Condition, "load_extension('x') IS NULL", "load_extension"},
        {Text::Condition, "1=1 PRAGMA", "PRAGMA"},
        {Text::Order, "TC001; DELETE FROM FCSTC", "\";\""},
        {Text::Order, "TC001 LIMIT 1", "LIMIT"},
        {Text::Order, "TC001 -- x", "comments"},
        {Text::SimpleSql, "", "empty"},
        {Text::SimpleSql, "DELETE FROM FCSTC", "only a SELECT"},
        {Text::SimpleSql, "SELECT 1; DELETE FROM FCSTC", "\";\""},
        {Text::SimpleSql, "SELECT 1;", "\";\""},
        {Text::SimpleSql, "WITH x AS (SELECT 1) SELECT * FROM x", "only a SELECT"},
        {Text::SimpleSql, "SELECT * INTO FCSTC2 FROM FCSTC", "INTO"},
        {Text::SimpleSql, "PRAGMA query_only = OFF", "only a SELECT"},
        {Text::SimpleSql, "-- hello\nSELECT 1", "comments"},
        {Text::SimpleSql, "SELECT pg_read_file('/etc/passwd')", "pg_read_file"},
        {Text::SimpleSql, "SELECT * FROM FCSTC WHERE TC001 = '2024", "unbalanced quotes"},
        // The password hashes, however the table is named.
        {Text::SimpleSql, "SELECT PW002 FROM QRVPW", "QRVPW is not readable"},
        {Text::SimpleSql, "SELECT PW002 FROM QRVSYS..qrvpw", "QRVPW is not readable"},
        {Text::SimpleSql, "SELECT * FROM \"QRVPW\"", "QRVPW is not readable"},
        {Text::SimpleSql, "SELECT * FROM [qrvpw]", "QRVPW is not readable", SQLiteOnly},
        {Text::Condition, "TC001 IN (SELECT PW001 FROM sys.QRVPW)", "QRVPW is not readable"},
        // Another company's schema, and the functions that read a table named in a string.
        {Text::SimpleSql, "SELECT count(*) FROM co_acme.FCSTC", "company's schema", PostgresOnly},
        {Text::SimpleSql, "SELECT count(*) FROM \"co_acme\" . FCSTC", "company's schema", PostgresOnly},
        {Text::SimpleSql, "SELECT table_to_xml('co_acme.fcstc', true, false, '')", "table_to_xml"},
        {Text::SimpleSql, "SELECT schema_to_xml('qrv_sys', true, false, '')", "schema_to_xml"},
        {Text::SimpleSql, "SELECT database_to_xml(true, false, '')", "database_to_xml"},
        {Text::TransactionSql, "DELETE FROM FCSTC", "does not allow changes to table FCSTC"},
        {Text::TransactionSql, "UPDATE $$FCSTD SET TD007 = 0", "does not allow changes to table FCSTD"},
        {Text::TransactionSql, "DELETE FROM ATTACH WHERE 1=1; DELETE FROM FCSTC", "\";\""},
        {Text::TransactionSql, "DELETE FROM ATTACH WHERE 1=1 -- all", "comments"},
        {Text::TransactionSql, "DELETE ATTACH WHERE 1=1", "FROM"},
        {Text::TransactionSql, "DELETE FROM main.ATTACH", "named plainly"},
        {Text::TransactionSql, "DELETE FROM ATTACHMENTS", "does not allow changes"},
        {Text::TransactionSql, "DROP TABLE ATTACH", "only INSERT, UPDATE or DELETE"},
        {Text::TransactionSql, "SELECT 1", "only INSERT, UPDATE or DELETE"},
        {Text::TransactionSql, "UPDATE ATTACH SET FileName = 'x' WHERE SeqNo IN (DELETE FROM FCSTC RETURNING TC001)",
         "DELETE"},
        {Text::TransactionSql, "INSERT INTO ATTACH SELECT * FROM ATTACH WHERE x = ?", "placeholders"},
        {Text::TransactionSql, "UPDATE ATTACH SET FileName = 'x', KeyFields = (SELECT set_config('a','b',false))",
         "set_config"},
        {Text::TransactionSql, "", "empty"},
    });
}

// A guard given ATTACH and WARRANT accepts changes to them and returns the name as listed. For
// example, "delete from warrant" gives WARRANT, and "$$attach" gives ATTACH with the prefix
// dropped and the case raised. An explicit empty list refuses every change, ATTACH included.
TEST(ConditionGuard, AllowsTheTablesTheServerNames)
{
    const ConditionGuard guard(DbKind::SQLite, {QStringLiteral("ATTACH"), QStringLiteral("WARRANT")});
    EXPECT_EQ(guard.CheckTransactionSql(QStringLiteral("delete from warrant where WA001 = 'CW01'")),
              QStringLiteral("WARRANT"));
    EXPECT_EQ(guard.CheckTransactionSql(QStringLiteral("INSERT INTO $$attach (Parent) VALUES ('x')")),
              QStringLiteral("ATTACH"));
    EXPECT_THROW(guard.CheckTransactionSql(QStringLiteral("DELETE FROM FCSTC")), SqlRefused);
    const ConditionGuard none(DbKind::PostgreSQL, {});
    EXPECT_THROW(none.CheckTransactionSql(QStringLiteral("DELETE FROM ATTACH")), SqlRefused);
}
