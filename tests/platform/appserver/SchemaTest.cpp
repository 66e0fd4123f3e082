/*
 * Checks the standard schema and its JSON loader: which tables exist and in which database each
 * lives, the audit and user-defined columns shared by document tables, and exact column types and
 * keys. It also checks the DDL generated for SQLite and PostgreSQL, the numeric definitions
 * derived from column types, whether values fit their columns, and the errors for malformed schema
 * files. Every test except RefusesFaultySchemaFiles reads the schema returned by
 * Schema::Standard() through S(), so the tests depend on no call order. RefusesFaultySchemaFiles
 * builds throwaway schemas with Schema::FromJson instead.
 */
#include "platform/appserver/Schema.h"
#include "platform/automation/Exceptions.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace qrv::appserver;

namespace {

// Shorthand for Schema::Standard(), the schema all tests here but the loader test read.
const Schema& S()
{
    return Schema::Standard();
}

// Returns the position of the first statement that begins with start, or -1 if none does. Callers
// pass a prefix ending in a space, such as "CREATE TABLE FCSTD ", so a table whose name only
// begins with the same letters is not matched.
qsizetype IndexOfStatement(const QStringList& statements, const QString& start)
{
    for (qsizetype i = 0; i < statements.size(); ++i)
        if (statements.at(i).startsWith(start))
            return i;
    return -1;
}

} // namespace

TEST(Schema, EveryTableTheModuleUsesIsInItsDatabase)
{
    struct Case {
        const char* table;
        Location where;
    };
    // Each table with the database it must live in. Company tables go into a company's database
    // and System ones into the system database. QRVVS is Each: the DDL and dialect tests below
    // find it in the system database and in a company's.
    const Case cases[] = {{"FCSTC", Location::Company},   {"FCSTD", Location::Company},  {"FCSTA", Location::Company},
                          {"FCSTB", Location::Company},   {"ACTTG", Location::Company},  {"ACTTH", Location::Company},
                          {"CMSMF", Location::Company},   {"ADMSY", Location::Company},  {"ADMMD", Location::Company},
                          {"ADMNH", Location::Company},   {"ADMTK", Location::Company},  {"ADMTL", Location::Company},
                          {"ADMTJ", Location::Company},   {"ATTACH", Location::Company}, {"DOCUS", Location::Company},
                          {"WARRANT", Location::Company}, {"INVMB", Location::Company},  {"INVMH", Location::Company},
                          {"CMSMV", Location::Company},   {"COPMA", Location::Company},  {"PURMA", Location::Company},
                          {"ACTMA", Location::Company},   {"ADMMB", Location::System},   {"ADMMR", Location::System},
                          {"ADMPA", Location::System},    {"QRVMA", Location::System},   {"QRVMB", Location::System},
                          {"QRVMC", Location::System},    {"QRVMD", Location::System},   {"QRVME", Location::System},
                          {"QRVPW", Location::System},    {"QRVMG", Location::System},   {"QRVLK", Location::System},
                          {"QRVUS", Location::System},    {"QRVFM", Location::System},   {"NUMFD", Location::System},
                          {"QRVVS", Location::Each}};
    // The schema must carry a version number of at least 1.
    EXPECT_GE(S().Version(), 1);
    for (const Case& c : cases) {
        // Lookup gets the lower-cased name, so this also checks that FindTable matches names
        // regardless of case. ASSERT leaves the test at the first missing table, before t is
        // dereferenced.
        const Table* t = S().FindTable(QString::fromLatin1(c.table).toLower());
        ASSERT_NE(t, nullptr) << c.table;
        EXPECT_EQ(t->location, c.where) << c.table;
    }
    // Equal counts mean the schema holds no table beyond this list, so a table added to the schema
    // must be added here as well.
    EXPECT_EQ(S().Tables().size(), qsizetype(std::size(cases)));
}

TEST(Schema, DocumentTablesCarryAuditAndUserDefinedFields)
{
    // Audit columns that every table flagged as a document must carry.
    const QStringList audit{"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"};
    int documents = 0;
    for (const Table& t : S().Tables()) {
        // A table without the document flag is checked only for the absence of FLAG and UDF01;
        // other audit names are allowed on it.
        if (!t.document) {
            // Some system tables name a creator of their own (DOCUS), but none has the whole set.
            EXPECT_EQ(t.FindColumn(QStringLiteral("FLAG")), nullptr) << qPrintable(t.name);
            EXPECT_EQ(t.FindColumn(QStringLiteral("UDF01")), nullptr) << qPrintable(t.name);
            continue;
        }
        for (const QString& name : audit)
            EXPECT_NE(t.FindColumn(name), nullptr) << qPrintable(t.name) << " " << qPrintable(name);
        ++documents;
        // The company and user audit columns are all strings of ten characters; FindColumn is
        // dereferenced unchecked because the loop above already required them.
        for (const char* a : {"COMPANY", "CREATOR", "USR_GROUP", "MODIFIER"})
            EXPECT_EQ(t.FindColumn(QString::fromLatin1(a))->TypeText(), QStringLiteral("string(10)"));
        EXPECT_EQ(t.FindColumn(QStringLiteral("CREATE_DATE"))->size, 17);
        EXPECT_EQ(t.FindColumn(QStringLiteral("MODI_DATE"))->size, 17);
        EXPECT_EQ(t.FindColumn(QStringLiteral("FLAG"))->type, ColumnType::Numeric);
        // UDF01 to UDF12 are strings of 255. arg(n, 2, 10, '0') pads the number to two digits, so
        // n = 3 gives UDF03.
        for (int n = 1; n <= 12; ++n) {
            const Column* c = t.FindColumn(QStringLiteral("UDF%1").arg(n, 2, 10, QLatin1Char('0')));
            ASSERT_NE(c, nullptr) << qPrintable(t.name) << n;
            EXPECT_EQ(c->TypeText(), QStringLiteral("string(255)"));
        }
        // UDF51 to UDF62 need no padding and must be numeric. ASSERT ends the test before a
        // missing column would be read.
        for (int n = 51; n <= 62; ++n) {
            const Column* c = t.FindColumn(QStringLiteral("UDF%1").arg(n));
            ASSERT_NE(c, nullptr) << qPrintable(t.name) << n;
            EXPECT_EQ(c->type, ColumnType::Numeric);
        }
    }
    // These seven must be flagged as documents, while ATTACH, a company table, must not be.
    // GetTable is used where the table is known to exist.
    for (const char* t : {"FCSTC", "FCSTD", "FCSTA", "FCSTB", "ACTTG", "ACTTH", "CMSMF"})
        EXPECT_TRUE(S().GetTable(QString::fromLatin1(t)).document) << t;
    EXPECT_FALSE(S().GetTable(QStringLiteral("ATTACH")).document);
    // At least the seven named above; other tables may carry the flag too.
    EXPECT_GE(documents, 7);
}

TEST(Schema, DocumentColumnsHaveTheClientsSizesAndKeys)
{
    struct Case {
        const char* table;
        const char* column;
        const char* type;
    };
    // Expected type text per column. string(n) shows the size and numeric(p,s) the precision and
    // scale, while integer and memo show no size.
    for (const Case& c : {Case{"FCSTC", "TC001", "string(4)"},       Case{"FCSTC", "TC002", "string(2)"},
                          Case{"FCSTC", "TC003", "string(6)"},       Case{"FCSTC", "TC004", "string(1)"},
                          Case{"FCSTC", "TC005", "string(4)"},       Case{"FCSTC", "TC006", "string(10)"},
                          Case{"FCSTC", "TC007", "string(1)"},       Case{"FCSTC", "TC008", "string(255)"},
                          Case{"FCSTC", "TC009", "string(1)"},       Case{"FCSTD", "TD005", "string(4)"},
                          Case{"FCSTD", "TD006", "string(10)"},      Case{"FCSTD", "TD007", "numeric(18,6)"},
                          Case{"FCSTD", "TD008", "string(100)"},     Case{"FCSTD", "TD009", "string(1)"},
                          Case{"CMSMF", "MF002", "string(10)"},      Case{"CMSMF", "MF003", "integer"},
                          Case{"CMSMF", "MF006", "integer"},         Case{"FCSTA", "TA002", "string(20)"},
                          Case{"DOCUS", "NCONDITION", "string(20)"}, Case{"DOCUS", "VCONDITION", "memo"},
                          Case{"QRVUS", "US003", "string(20)"}}) {
        const Column* col = S().GetTable(QString::fromLatin1(c.table)).FindColumn(QString::fromLatin1(c.column));
        ASSERT_NE(col, nullptr) << c.table << "." << c.column;
        EXPECT_EQ(col->TypeText(), QString::fromLatin1(c.type)) << c.table << "." << c.column;
    }
    const Table& head = S().GetTable(QStringLiteral("FCSTC"));
    const Table& body = S().GetTable(QStringLiteral("FCSTD"));
    // Key order matters: the head key has four columns, and the body key repeats them in the same
    // order with TD005 added.
    EXPECT_EQ(head.key, QStringList({"TC001", "TC002", "TC003", "TC004"}));
    EXPECT_EQ(body.key, QStringList({"TD001", "TD002", "TD003", "TD004", "TD005"}));
    // The body has exactly one foreign key, to the head, and its target columns equal the head key
    // in order.
    ASSERT_EQ(body.foreignKeys.size(), 1);
    EXPECT_EQ(body.foreignKeys.first().table, QStringLiteral("FCSTC"));
    EXPECT_EQ(body.foreignKeys.first().targetColumns, head.key);
    // Each column also carries its own key flag, set only for members of the key.
    EXPECT_TRUE(head.FindColumn(QStringLiteral("TC001"))->key);
    EXPECT_FALSE(head.FindColumn(QStringLiteral("TC005"))->key);
    // The joined display columns are the provider's, never stored.
    for (const char* joined : {"TC003C", "TC003C1", "TC005C"})
        EXPECT_EQ(head.FindColumn(QString::fromLatin1(joined)), nullptr);
    EXPECT_EQ(body.FindColumn(QStringLiteral("TD006C")), nullptr);
}

TEST(Schema, GeneratesTheDdlOfBothEngines)
{
    // Company DDL for both engines. The PostgreSQL call also gets the schema name co_demo, which
    // then qualifies every table and every reference.
    const QStringList lite = S().CreateStatements(DbKind::SQLite, Location::Company);
    const QStringList pg = S().CreateStatements(DbKind::PostgreSQL, Location::Company, QStringLiteral("co_demo"));
    // One statement is expected per table plus one per index. For example, 20 company tables with
    // 5 indexes between them would give 25 statements.
    int tables = 0, indexes = 0;
    for (const Table* t : S().TablesIn(Location::Company)) {
        ++tables;
        indexes += int(t->indexes.size());
    }
    EXPECT_EQ(lite.size(), tables + indexes);
    // Both engines emit the same number of statements.
    EXPECT_EQ(pg.size(), lite.size());

    // The SQLite body maps strings to TEXT and numerics to REAL, with defaults of 0, 'N' or ''. It
    // names the primary key TABLE_PK and makes the foreign key deferred, so it is checked at
    // commit rather than per statement.
    const QString liteBody = lite.at(IndexOfStatement(lite, QStringLiteral("CREATE TABLE FCSTD ")));
    for (const char* part :
         {"TD001 TEXT NOT NULL", "TD007 REAL DEFAULT 0", "TD009 TEXT DEFAULT 'N'", "UDF01 TEXT DEFAULT ''",
          "CONSTRAINT FCSTD_PK PRIMARY KEY (TD001, TD002, TD003, TD004, TD005)",
          "FOREIGN KEY (TD001, TD002, TD003, TD004) REFERENCES FCSTC (TC001, TC002, TC003, TC004) "
          "DEFERRABLE INITIALLY DEFERRED"})
        EXPECT_TRUE(liteBody.contains(QString::fromUtf8(part))) << part << "\n" << qPrintable(liteBody);
    // PostgreSQL keeps the declared sizes as VARCHAR(n) and NUMERIC(p,s), so FLAG becomes
    // NUMERIC(3,0) and the reference is qualified by the schema name.
    const QString pgBody = pg.at(IndexOfStatement(pg, QStringLiteral("CREATE TABLE co_demo.FCSTD ")));
    for (const char* part :
         {"TD001 VARCHAR(4) NOT NULL", "TD007 NUMERIC(18,6) DEFAULT 0", "TD008 VARCHAR(100) DEFAULT ''",
          "FLAG NUMERIC(3,0) DEFAULT 0", "REFERENCES co_demo.FCSTC (TC001, TC002, TC003, TC004)"})
        EXPECT_TRUE(pgBody.contains(QString::fromUtf8(part))) << part << "\n" << qPrintable(pgBody);
    // Index statements are compared whole: named TABLE_I1 and, on PostgreSQL, qualified by the
    // schema.
    EXPECT_TRUE(pg.contains(QStringLiteral("CREATE INDEX FCSTC_I1 ON co_demo.FCSTC (TC006)")));
    EXPECT_TRUE(lite.contains(QStringLiteral("CREATE INDEX FCSTC_I1 ON FCSTC (TC006)")));
    // Referenced tables come first, so both engines accept the statements in order.
    EXPECT_LT(IndexOfStatement(lite, QStringLiteral("CREATE TABLE CMSMF ")),
              IndexOfStatement(lite, QStringLiteral("CREATE TABLE FCSTC ")));
    EXPECT_LT(IndexOfStatement(lite, QStringLiteral("CREATE TABLE FCSTC ")),
              IndexOfStatement(lite, QStringLiteral("CREATE TABLE FCSTD ")));
    EXPECT_LT(IndexOfStatement(lite, QStringLiteral("CREATE TABLE ACTTG ")),
              IndexOfStatement(lite, QStringLiteral("CREATE TABLE ACTTH ")));
    // No company table leaks into the system database and the other way round.
    const QStringList system = S().CreateStatements(DbKind::SQLite, Location::System);
    EXPECT_EQ(IndexOfStatement(system, QStringLiteral("CREATE TABLE FCSTC ")), -1);
    EXPECT_NE(IndexOfStatement(system, QStringLiteral("CREATE TABLE QRVVS ")), -1);
    EXPECT_EQ(IndexOfStatement(lite, QStringLiteral("CREATE TABLE ADMMB ")), -1);
}

TEST(Schema, NumericDefinitionsFollowFromTheSchema)
{
    // One NumericDef is expected per numeric column across all tables, system ones included.
    const QList<NumericDef> defs = S().NumericDefs();
    int numeric = 0;
    for (const Table& t : S().Tables())
        for (const Column& c : t.columns)
            numeric += c.type == ColumnType::Numeric;
    EXPECT_EQ(defs.size(), numeric);
    // Linear search for the definition of table.column. It returns a pointer into defs, which
    // outlives every use below, or nullptr.
    auto find = [&](const char* table, const char* column) -> const NumericDef* {
        for (const NumericDef& d : defs)
            if (d.table == QLatin1String(table) && d.column == QLatin1String(column))
                return &d;
        return nullptr;
    };
    ASSERT_NE(find("FCSTD", "TD007"), nullptr);
    EXPECT_EQ(find("FCSTD", "TD007")->precision, 18);
    EXPECT_EQ(find("FCSTD", "TD007")->scale, 6);
    ASSERT_NE(find("FCSTC", "UDF51"), nullptr);
    ASSERT_NE(find("FCSTC", "FLAG"), nullptr);
    EXPECT_EQ(find("FCSTC", "FLAG")->precision, 3);
    // String and integer columns get no numeric definition; MF003 is integer.
    EXPECT_EQ(find("FCSTC", "TC001"), nullptr);
    EXPECT_EQ(find("CMSMF", "MF003"), nullptr);
}

TEST(Schema, ValuesFitByCodePage936BytesAndDigits)
{
    const Table& head = S().GetTable(QStringLiteral("FCSTC"));
    const Column& year = *head.FindColumn(QStringLiteral("TC001"));
    const Column& flag = *head.FindColumn(QStringLiteral("FLAG"));
    const Column& amount = *S().GetTable(QStringLiteral("FCSTD")).FindColumn(QStringLiteral("TD007"));
    const Column& decimals = *S().GetTable(QStringLiteral("CMSMF")).FindColumn(QStringLiteral("MF003"));
    const Column& memo = *S().GetTable(QStringLiteral("ADMNH")).FindColumn(QStringLiteral("NH003"));
    struct Case {
        const Column& column;
        QVariant value;
        bool fits;
    };
    // Strings are measured in code page 936 bytes, so two CJK characters fill string(4) and three
    // exceed it. Numerics are checked by digits: numeric(18,6) leaves twelve before the point, so
    // 999999999999.99 fits but 1e12, with thirteen, does not. FLAG is numeric(3,0), giving
    // -999..999. The integer column rejects 2^31, a null fits the string column, and 5000
    // characters fit the memo.
    const Case cases[] = {
        {year, QStringLiteral("2024"), true},
        {year, QStringLiteral("合并"), true},    // two characters of two bytes each
        {year, QStringLiteral("合并报"), false}, // six bytes
        {year, QStringLiteral("20245"), false},
        {year, QVariant(), true},
        {amount, 999999999999.99, true},
        {amount, -123456789012.5, true},
        {amount, 1e12, false},
        {amount, QStringLiteral("abc"), false},
        {flag, 999, true},
        {flag, -999, true},
        {flag, 1000, false},
        {decimals, 4, true},
        {decimals, qlonglong(1) << 31, false},
        {memo, QString(5000, QLatin1Char('x')), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.column.Fits(c.value), c.fits) << qPrintable(c.column.name) << " " << qPrintable(c.value.toString());
}

TEST(Schema, RefusesFaultySchemaFiles)
{
    // A minimal valid file: a version and one table with a location, columns as [name, type]
    // pairs, and a key naming an existing column. Each faulty case below changes one thing from
    // it.
    const QByteArray good = R"json({"version": 1, "tables": [
        {"name": "A", "location": "company", "columns": [["A1", "string(4)"]], "key": ["A1"]}]})json";
    EXPECT_NO_THROW(Schema::FromJson(good));
    struct Case {
        const char* json;
        const char* fault;
    };
    // Each faulty file is paired with a word its error message must contain. The faults are: bad
    // JSON, no version, a name with a semicolon or a space, an unknown location or type, and a key
    // naming no column. The rest are a column name repeated in another case, a fourth column
    // element too long for string(2), and a reference to a later table, to another database, or to
    // part of a key.
    const Case cases[] = {
        {"{", "JSON"},
        {R"json({"tables": []})json", "version"},
        {R"json({"version": 1, "tables": [{"name": "A;B", "location": "company", "columns": [["A1", "string(4)"]], "key": ["A1"]}]})json",
         "table name"},
        {R"json({"version": 1, "tables": [{"name": "A", "location": "company", "columns": [["A 1", "string(4)"]], "key": ["A1"]}]})json",
         "column name"},
        {R"json({"version": 1, "tables": [{"name": "A", "location": "moon", "columns": [["A1", "string(4)"]], "key": ["A1"]}]})json",
         "location"},
        {R"json({"version": 1, "tables": [{"name": "A", "location": "company", "columns": [["A1", "blob"]], "key": ["A1"]}]})json",
         "unknown type"},
        {R"json({"version": 1, "tables": [{"name": "A", "location": "company", "columns": [["A1", "string(4)"]], "key": ["A2"]}]})json",
         "key"},
        {R"json({"version": 1, "tables": [{"name": "A", "location": "company", "columns": [["A1", "string(4)"], ["a1", "integer"]], "key": ["A1"]}]})json",
         "twice"},
        {R"json({"version": 1, "tables": [{"name": "A", "location": "company", "columns": [["A1", "string(2)", "x", "abc"]], "key": ["A1"]}]})json",
         "does not fit"},
        {R"json({"version": 1, "tables": [{"name": "B", "location": "company", "columns": [["B1", "string(4)"]], "key": ["B1"],
             "references": [{"columns": ["B1"], "table": "A", "to": ["A1"]}]},
            {"name": "A", "location": "company", "columns": [["A1", "string(4)"]], "key": ["A1"]}]})json",
         "not defined before"},
        {R"json({"version": 1, "tables": [{"name": "A", "location": "system", "columns": [["A1", "string(4)"]], "key": ["A1"]},
            {"name": "B", "location": "company", "columns": [["B1", "string(4)"]], "key": ["B1"],
             "references": [{"columns": ["B1"], "table": "A", "to": ["A1"]}]}]})json",
         "another database"},
        {R"json({"version": 1, "tables": [{"name": "A", "location": "company", "columns": [["A1", "string(4)"], ["A2", "string(4)"]], "key": ["A1", "A2"]},
            {"name": "B", "location": "company", "columns": [["B1", "string(4)"]], "key": ["B1"],
             "references": [{"columns": ["B1"], "table": "A", "to": ["A1"]}]}]})json",
         "whole key"},
    };
    // A case passes only if FromJson throws qrv::Exception with the expected word. ADD_FAILURE
    // records an accepted file without leaving the loop.
    for (const Case& c : cases) {
        try {
            Schema::FromJson(QByteArray(c.json));
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const qrv::Exception& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.fault))) << qPrintable(e.Message()) << " / " << c.fault;
        }
    }
}
