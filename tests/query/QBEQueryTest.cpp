/*
 * Runs query-by-example conditions against the demo statements window and checks which head
 * records come back. headFields gathers the head's data fields of text or number type that
 * GeneralExpression offers. The first test turns rows of field, operator, value and logic into a
 * condition with GeneralCondition, queries the head through the form and compares the keys
 * statementKeys reads. The second test builds a head term and a body-line term with AdvancedTerm
 * and joins them with CombinedCondition through a TQBEBodyFilter that names both tables and their
 * keys. It also checks the order text OrderList yields.
 */
#include "datamodules/DoubleCD.h"
#include "module/KTRV31CF.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "query/QBECondition.h"
#include "server/Brokers.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/StatementsWindow.h"
#include "tests/support/TestText.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qrv;
using namespace qrv::qbe;
using namespace qrv::test;

namespace {

// dm is read from the form once at opening, and each test asserts it is not null before using it.
struct StatementWindow {
    std::unique_ptr<TfrmKtrv31> form;
    TdmDouble* dm = nullptr;
};

StatementWindow openStatements(WindowHarness& harness)
{
    StatementWindow w;
    w.form = test::OpenStatementsWindow(harness);
    w.dm = w.form->DoubleModule();
    return w;
}

// The general tab's fields of the head as the dialog offers them.
TRecordInfoList headFields(TdmDouble& dm)
{
    TRecordInfoList list;
    for (dataset::Field* field : dm.cdsMain->Fields()) {
        // Fields of a kind other than Data, and types that are neither text nor number, are
        // skipped before an expression is asked for.
        if (field->FieldKind() != dataset::FieldKind::Data ||
            !(IsTextType(field->DataType()) || IsNumberType(field->DataType())))
            continue;
        bool offered = false;
        TRecordInfo info;
        info.Caption = field->FieldName();
        info.DataType = field->DataType();
        // GeneralExpression reports through offered whether the dialog would list the field; only
        // those fields go into the list, keyed by field name.
        info.Expression = GeneralExpression(field->FieldName(), dm.MainTable, dm.MainSelectList, &offered);
        if (offered)
            list.Add(field->FieldName(), info);
    }
    return list;
}

// "year/period/number/kind" of every statement the head holds, in its order.
QStringList statementKeys(dataset::ClientDataSet& head)
{
    QStringList keys;
    // Walks the head from its first record, so afterwards the cursor is left at the end.
    for (head.First(); !head.Eof(); head.Next()) {
        QStringList parts;
        for (const char* name : {"TC001", "TC002", "TC003", "TC004"})
            parts << head.FieldByName(QString::fromLatin1(name))->AsString();
        keys << parts.join(QLatin1Char('/'));
    }
    return keys;
}

// Every row joins the next with AND unless a logic is given, as the third case does with OR.
TQBERow row(const char* field, const char* op, const char* value, const char* logic = "AND")
{
    return {S(field), S(op), S(value), S(logic)};
}

TEST(QBEQuery, GeneralConditionsSelectTheIntendedStatements)
{
    WindowHarness harness;
    StatementWindow w = openStatements(harness);
    ASSERT_NE(w.dm, nullptr);
    const TRecordInfoList fields = headFields(*w.dm);
    // The last case has a value holding quotes. It matches no statement only if the whole value
    // stays one literal, so its expected list is empty.
    const struct {
        const char* name;
        QList<TQBERow> rows;
        QStringList keys;
    } cases[] = {
        {"reported statements of 2024",
         {row("TC001", "等于", "2024"), row("TC004", "等于", "2")},
         {"2024/06/01/2", "2024/06/02/2", "2024/12/01/2", "2024/12/02/2", "2024/12/11/2"}},
        {"income statements by a word of the note",
         {row("TC008", "包含", "损益表"), row("TC001", "小于", "2024")},
         {"2023/12/02/1", "2023/12/02/2"}},
        {"subsidiaries in a list or the first half year",
         {row("TC006", "存在于", "SH01, HK01", "OR"), row("TC002", "起始于", "0")},
         {"2023/12/01/2", "2023/12/02/2", "2024/06/01/1", "2024/06/02/1", "2024/06/01/2", "2024/06/02/2",
          "2024/12/01/2", "2024/12/02/2", "2024/12/11/2"}},
        {"a quote in a value stays inside it", {row("TC008", "等于", "x' or '1'='1")}, {}},
    };
    for (const auto& c : cases) {
        const QString condition = GeneralCondition(fields, c.rows, DefaultOperatorLines(), {});
        // The query orders by year, period, kind, then number (TC001, TC002, TC004, TC003), not by
        // the text order of the key.
        w.form->QueryWith(*w.dm->cdsMain, condition, QStringLiteral("FCSTC.TC001,FCSTC.TC002,FCSTC.TC004,FCSTC.TC003"));
        QStringList expected = c.keys;
        // The expected keys are sorted in the query's order by comparing parts 0, 1, 3, 2 as text.
        // This holds because each part has a fixed width in these keys; for example, 2024/06/02/1
        // comes before 2024/06/01/2 because kind 1 is compared ahead of the number.
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            const QStringList x = a.split(QLatin1Char('/')), y = b.split(QLatin1Char('/'));
            return std::tie(x[0], x[1], x[3], x[2]) < std::tie(y[0], y[1], y[3], y[2]);
        });
        // A failure prints the case name and the generated condition.
        EXPECT_EQ(statementKeys(*w.dm->cdsMain), expected) << c.name << ": " << condition.toStdString();
    }
}

TEST(QBEQuery, BodyFilterAndOrderSelectStatementsByTheirLines)
{
    WindowHarness harness;
    StatementWindow w = openStatements(harness);
    ASSERT_NE(w.dm, nullptr);
    // The body filter tells CombinedCondition how the head and body tables relate: each table's
    // key fields, the detail join clause and the database of the form's brokers.
    TQBEBodyFilter body;
    body.HeadTable = w.dm->MainTable;
    body.BodyTable = QStringLiteral("FCSTD");
    body.HeadKeys = w.dm->KeyFields();
    body.BodyKeys = QStringLiteral("TD001,TD002,TD003,TD004,TD005");
    body.BodyJoins = w.dm->DetailJoinClause;
    body.Database = w.form->Brokers()->Database;
    const TQBEFieldChoice amount{QStringLiteral("TD007"), QStringLiteral("TD007"), dataset::FieldType::Float};
    const TQBEFieldChoice year{QStringLiteral("TC001"), QStringLiteral("TC001"), dataset::FieldType::String};
    // Statements of 2024 with a negative line, the newest period and the highest number first.
    const QString head = AdvancedTerm(year, 0, QStringLiteral("2024"), body.HeadTable, w.dm->MainSelectList);
    // Operator index 4 with 0 on the line amount gives the negative lines the comment above names,
    // resolved against the body table and its select list.
    const QString lines = AdvancedTerm(amount, 4, QStringLiteral("0"), body.BodyTable, w.dm->DetailSelectList);
    const QString condition = CombinedCondition(head, lines, body);
    // Each entry is a caption and a field name split by a tab, with true for descending. The
    // expected text shows that only the field name reaches the order list, qualified by the head
    // table.
    const QString order = OrderList({{S("期别\tTC002"), true}, {S("类别\tTC004"), false}, {S("编号\tTC003"), true}},
                                    body.HeadTable, w.dm->MainSelectList);
    EXPECT_EQ(order, QStringLiteral("FCSTC.TC002 desc,FCSTC.TC004 asc,FCSTC.TC003 desc"));
    w.form->QueryWith(*w.dm->cdsMain, condition, order);
    // Descending period puts 12 before 06. Within a period, kind 1 comes first, and within a kind
    // the numbers descend: 21, 13, 12, 03, 02.
    EXPECT_EQ(statementKeys(*w.dm->cdsMain),
              QStringList({"2024/12/21/1", "2024/12/13/1", "2024/12/12/1", "2024/12/03/1", "2024/12/02/1",
                           "2024/12/02/2", "2024/06/02/1", "2024/06/02/2"}))
        << condition.toStdString();
    // Without lines to look for the head condition alone decides.
    w.form->QueryWith(*w.dm->cdsMain, CombinedCondition(head, QString(), body), order);
    // An empty lines term leaves only the head's year condition, which the demo data meets with 15
    // statements.
    EXPECT_EQ(statementKeys(*w.dm->cdsMain).size(), 15);
}

} // namespace
