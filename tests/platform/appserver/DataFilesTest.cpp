/*
 * Checks the CSV parser, the building of StorageSettings from the server's database setting
 * values, and every system and demo data file against the standard schema without opening a
 * database. The data file test walks each file's header and rows through the schema's tables and
 * columns, so a bad value is reported with its table, line and column.
 */
#include "platform/appserver/CsvReader.h"
#include "platform/appserver/DemoCompany.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/StorageSettings.h"
#include "platform/automation/Exceptions.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace qrv::appserver;

TEST(CsvReader, ReadsQuotedFieldsAndLineBreaks)
{
    // The text starts with a byte order mark and mixes CRLF and LF endings. It holds a quoted
    // comma, doubled quotes, a quoted line break, a trailing empty field and a blank line.
    const QString text = QStringLiteral("\xFEFF"
                                        "A,B,C\r\n"
                                        "1,\"x, y\",\"say \"\"hi\"\"\"\n"
                                        "2,\"two\nlines\",\n"
                                        "\n"
                                        "3,,last");
    const QList<QStringList> rows = CsvReader::Parse(text);
    // The blank line yields no row and the mark does not reach the first field, so four rows
    // remain, with A as the first header.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], QStringList({"A", "B", "C"}));
    EXPECT_EQ(rows[1], QStringList({"1", "x, y", "say \"hi\""}));
    EXPECT_EQ(rows[2], QStringList({"2", "two\nlines", ""}));
    EXPECT_EQ(rows[3], QStringList({"3", "", "last"}));
    // A quote left open at the end of the text throws.
    EXPECT_THROW(CsvReader::Parse(QStringLiteral("A\n\"open")), qrv::Exception);
}

TEST(StorageSettings, FollowTheServerConfiguration)
{
    // With every value empty, the engine is SQLite and the data lives in the data folder under the
    // given base, here /srv/qrv/data.
    const StorageSettings lite = StorageSettings::FromDbeSetting(QString(), QString(), QString(), QString(), QString(),
                                                                 QStringLiteral("/srv/qrv"));
    EXPECT_EQ(lite.kind, DbKind::SQLite);
    EXPECT_EQ(lite.dataFolder, QStringLiteral("/srv/qrv/data"));
    // A relative database name with backslashes becomes a folder under the base: db\demo gives
    // /srv/qrv/db/demo.
    EXPECT_EQ(StorageSettings::FromDbeSetting(QStringLiteral("sqlite"), QStringLiteral("db\\demo"), QString(),
                                              QString(), QString(), QStringLiteral("/srv/qrv"))
                  .dataFolder,
              QStringLiteral("/srv/qrv/db/demo"));

    // The host value splits at the colon into host and port, db.example:6543 giving db.example and
    // 6543.
    const StorageSettings pg = StorageSettings::FromDbeSetting(QStringLiteral("PostgreSQL"), QStringLiteral("erp"),
                                                               QStringLiteral("db.example:6543"), QStringLiteral("qrv"),
                                                               QStringLiteral("secret"), QStringLiteral("/srv/qrv"));
    EXPECT_EQ(pg.kind, DbKind::PostgreSQL);
    EXPECT_EQ(pg.host, QStringLiteral("db.example"));
    EXPECT_EQ(pg.port, 6543);
    EXPECT_EQ(pg.databaseName, QStringLiteral("erp"));
    EXPECT_EQ(pg.userName, QStringLiteral("qrv"));
    EXPECT_EQ(pg.password, QStringLiteral("secret"));
    // The short kind name pg, with no port and no database name, falls back to port 5432 and
    // database qrv.
    const StorageSettings pgDefault = StorageSettings::FromDbeSetting(
        QStringLiteral("pg"), QString(), QStringLiteral("dbhost"), QString(), QString(), QString());
    EXPECT_EQ(pgDefault.host, QStringLiteral("dbhost"));
    EXPECT_EQ(pgDefault.port, 5432);
    EXPECT_EQ(pgDefault.databaseName, QStringLiteral("qrv"));

    // The configuration record's own default names an engine this server cannot use.
    EXPECT_THROW(
        StorageSettings::FromDbeSetting(QStringLiteral("MSSQL"), QString(), QString(), QString(), QString(), QString()),
        qrv::Exception);
    // A port that is not a number throws rather than falling back to the default.
    EXPECT_THROW(StorageSettings::FromDbeSetting(QStringLiteral("POSTGRESQL"), QString(), QStringLiteral("h:notaport"),
                                                 QString(), QString(), QString()),
                 qrv::Exception);
}

// Every data file names real columns and holds values that fit them, checked without a database so a
// mistake in a file points at its line.
TEST(DataFiles, MatchTheSchema)
{
    const Schema& schema = Schema::Standard();
    // Files under system must belong to system tables, and files under demo to company tables.
    for (const char* folder : {"system", "demo"}) {
        const QVariantMap audit = DemoCompany::AuditDefaults(QString::fromLatin1(folder));
        const QList<DemoCompany::DataFile> files = DemoCompany::Files(QString::fromLatin1(folder));
        EXPECT_FALSE(files.isEmpty()) << folder;
        QSet<QString> seen;
        for (const DemoCompany::DataFile& file : files) {
            const Table* table = schema.FindTable(file.table);
            ASSERT_NE(table, nullptr) << folder << "/" << qPrintable(file.table);
            EXPECT_EQ(table->location, QByteArray(folder) == "system" ? Location::System : Location::Company)
                << qPrintable(file.table);
            // A table loaded by two files of the same folder is reported.
            EXPECT_FALSE(seen.contains(file.table)) << "loaded twice: " << qPrintable(file.table);
            seen.insert(file.table);
            QSet<QString> keys;
            for (const QString& k : table->key)
                EXPECT_TRUE(file.columns.contains(k))
                    << qPrintable(file.table) << " lacks key column " << qPrintable(k);
            for (qsizetype r = 0; r < file.rows.size(); ++r) {
                const QStringList& row = file.rows.at(r);
                ASSERT_EQ(row.size(), file.columns.size()) << qPrintable(file.table) << " line " << r + 2;
                QStringList key;
                for (qsizetype i = 0; i < row.size(); ++i) {
                    const Column* column = table->FindColumn(file.columns.at(i));
                    ASSERT_NE(column, nullptr) << qPrintable(file.table) << "." << qPrintable(file.columns.at(i));
                    EXPECT_TRUE(column->Fits(row.at(i))) << qPrintable(file.table) << " line " << r + 2 << " "
                                                         << qPrintable(column->name) << "=" << qPrintable(row.at(i));
                    if (column->key)
                        key.append(row.at(i));
                }
                // The key values are joined with the 0x1f unit separator rather than a comma, so
                // that ("a,b", "c") and ("a", "b,c") stay distinct; the comma form is used only in
                // the message.
                const QString joined = key.join(QLatin1Char('\x1f'));
                EXPECT_FALSE(keys.contains(joined))
                    << qPrintable(file.table) << " repeats the key " << qPrintable(key.join(QLatin1Char(',')));
                keys.insert(joined);
            }
        }
        // Only the demo folder's audit defaults are checked, and each key has to be a column of
        // FCSTC.
        if (QByteArray(folder) == "demo") {
            for (auto it = audit.cbegin(); it != audit.cend(); ++it)
                EXPECT_NE(schema.GetTable(QStringLiteral("FCSTC")).FindColumn(it.key()), nullptr)
                    << qPrintable(it.key());
        }
    }
}
