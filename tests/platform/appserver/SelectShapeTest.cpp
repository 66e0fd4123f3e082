/*
 * Checks SelectShape::Parse, which reads a provider's SELECT against the standard schema. It
 * yields the items, the first table after FROM with its alias, and the FROM clause. An item that
 * is a column of that first table under its own name is writable and takes the column's type.
 * Renamed, joined and computed items are read-only. Selects the parser cannot map are refused with
 * a SqlRefused naming the reason.
 */
#include "platform/appserver/SelectShape.h"
#include "platform/appserver/StorageErrors.h"

#include <gtest/gtest.h>

using namespace qrv::appserver;

namespace {

SelectShape Parse(const char* select)
{
    // Parsed as SQLite against the standard schema.
    return SelectShape::Parse(QString::fromLatin1(select), Schema::Standard(), DbKind::SQLite);
}

// "NAME type(size) w" per item, w when the provider writes it.
QStringList Describe(const SelectShape& shape)
{
    QStringList out;
    for (const SelectShape::Item& item : shape.Items())
        out << item.name + u' ' + item.column.TypeText() + (item.writable ? QStringLiteral(" w") : QString());
    return out;
}

} // namespace

TEST(SelectShapeTest, ItemsAreTheFirstTablesOwnColumnsOrReadOnlyNames)
{
    // Joined items take their source column's type, so FCSTA.TA002 gives string(20), and the
    // subquery gets string(255). Only TC001 is writable; TC002, renamed PERIOD, keeps string(2)
    // but is read-only.
    const SelectShape shape = Parse("SELECT FCSTC.TC001, TC002 AS PERIOD, FCSTA.TA002 AS TC003C, CMSMF.MF002 TC005C, "
                                    "(SELECT 1) AS ONE FROM $$FCSTC FCSTC LEFT JOIN $$FCSTA FCSTA ON FCSTA.TA001 = "
                                    "FCSTC.TC003 LEFT JOIN DEMO..CMSMF CMSMF ON CMSMF.MF001 = FCSTC.TC005");
    EXPECT_EQ(shape.MainTable().name, QStringLiteral("FCSTC"));
    EXPECT_EQ(shape.MainAlias(), QStringLiteral("FCSTC"));
    EXPECT_EQ(Describe(shape), (QStringList{QStringLiteral("TC001 string(4) w"), QStringLiteral("PERIOD string(2)"),
                                            QStringLiteral("TC003C string(20)"), QStringLiteral("TC005C string(10)"),
                                            QStringLiteral("ONE string(255)")}));
    EXPECT_TRUE(shape.FromClause().startsWith(QLatin1String("FROM $$FCSTC")));
    // "alias.*" gives every column of that table, audit and user-defined ones included.
    const SelectShape all = Parse("SELECT D.* FROM $$FCSTD D");
    EXPECT_EQ(all.MainAlias(), QStringLiteral("D"));
    // With alias.*, the items equal the table's columns in number, and IndexOf finds a column name
    // given in lower case.
    EXPECT_EQ(all.Items().size(), all.MainTable().columns.size());
    EXPECT_GE(all.IndexOf(QStringLiteral("udf51")), 0);
}

TEST(SelectShapeTest, WhatItCannotReadIsRefusedWithTheReason)
{
    const struct {
        const char* select;
        const char* reason;
    } cases[] = {
        {"UPDATE FCSTC SET TC008 = ''", "no SELECT"},
        {"SELECT 1", "no FROM"},
        {"SELECT TC001 FROM $$FCSTC FCSTC WHERE TC001 = '2023'", "the provider adds WHERE itself"},
        {"SELECT TC001 FROM $$FCSTC FCSTC ORDER BY TC001", "the provider adds ORDER itself"},
        {"SELECT TC001 FROM $$NOSUCH N", "unknown table NOSUCH"},
        {"SELECT X.TC001 FROM $$FCSTC FCSTC", "unknown table name X"},
        {"SELECT TC001, NOPE FROM $$FCSTC FCSTC", "unknown column NOPE"},
        {"SELECT FCSTC.NOPE FROM $$FCSTC FCSTC", "NOPE is not a column of FCSTC"},
        {"SELECT TC001, TC001 FROM $$FCSTC FCSTC", "column TC001 appears twice"},
        {"SELECT TC001 + 1 FROM $$FCSTC FCSTC", "an expression without a name"},
        {"SELECT TC001 FROM $$FCSTC FCSTC; DELETE FROM FCSTC", "not one statement"},
    };
    // WHERE and ORDER BY are refused because the provider appends its own, and text after a
    // semicolon is refused as a second statement. Each message must contain the listed reason.
    for (const auto& c : cases) {
        try {
            Parse(c.select);
            ADD_FAILURE() << "read: " << c.select;
        } catch (const SqlRefused& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.reason))) << e.Message().toStdString();
        }
    }
}
