/*
 * Builds a fixed 43-field head layout and matching rows of random but repeatable values for the
 * benchmarks, plus two measuring helpers. HeadShape and HeadShapeRows must stay in step: the n-th
 * value of each row belongs to the n-th field, and callers pick fields by position and cut rows to
 * a prefix of the layout. Every row draws from one generator seeded with a constant, so the data
 * depends on the exact sequence of draws. TextBytes sizes rows as UTF-8 text and BestOf times a
 * callable by its fastest run.
 */
#include "bench/HeadRows.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/NumberFormat.h"

#include <QRandomGenerator>

#include <limits>

namespace qrv::bench {

using dataset::FieldDesc;
using dataset::FieldType;
using dataset::PacketRow;

namespace {

FieldDesc text(const char* name, int size)
{
    FieldDesc d;
    d.name = QString::fromLatin1(name);
    d.type = FieldType::String;
    d.size = size;
    return d;
}

FieldDesc number(const QString& name)
{
    FieldDesc d;
    d.name = name;
    d.type = FieldType::Float;
    return d;
}

// Characters the generated names and remarks are drawn from; the array also holds its terminating
// zero, which chinese() leaves out of its pool.
const char16_t kHanzi[] =
    u"资产负债表损益现金流量合并报告期间年度公司母子上报数据接收手工输入币种人民美元备注说明项目编号名称金额抵销";

// Draws a length from minChars to maxChars inclusive, then each character uniformly from the pool;
// for example (4, 30) gives 4 to 30 characters.
QString chinese(QRandomGenerator& g, int minChars, int maxChars)
{
    const int n = minChars + int(g.bounded(maxChars - minChars + 1));
    const int pool = int(std::size(kHanzi)) - 1;
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(kHanzi[g.bounded(pool)]);
    return s;
}

// n random decimal digits; a leading zero is allowed, so the text always keeps its width.
QString digits(QRandomGenerator& g, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QChar(u'0' + int(g.bounded(10)));
    return s;
}

} // namespace

// The 19 named fields come first, then UDF01 to UDF12 as 255-byte texts and UDF51 to UDF62 as
// numbers, 43 in all; reordering them moves the positions callers read, such as 7 for TC005 and 3
// for TC003C.
std::vector<FieldDesc> HeadShape()
{
    std::vector<FieldDesc> f{text("TC001", 4),
                             text("TC002", 2),
                             text("TC003", 6),
                             text("TC003C", 60),
                             text("TC009", 1),
                             text("TC003C1", 1),
                             text("TC004", 1),
                             text("TC005", 4),
                             text("TC005C", 20),
                             text("TC006", 10),
                             text("TC007", 1),
                             text("TC008", 255),
                             number(QStringLiteral("FLAG")),
                             text("MODI_DATE", 17),
                             text("MODIFIER", 10),
                             text("CREATE_DATE", 17),
                             text("USR_GROUP", 10),
                             text("CREATOR", 10),
                             text("COMPANY", 10)};
    for (int i = 1; i <= 12; ++i)
        f.push_back(text(QStringLiteral("UDF%1").arg(i, 2, 10, QLatin1Char('0')).toLatin1().constData(), 255));
    for (int i = 51; i <= 62; ++i)
        f.push_back(number(QStringLiteral("UDF%1").arg(i)));
    return f;
}

std::vector<PacketRow> HeadShapeRows(int count, int columns)
{
    // One seed for every call, so the same count always yields the same rows; adding, removing or
    // reordering any draw below changes every value after it.
    QRandomGenerator g(20261208);
    const QStringList currencies{QStringLiteral("RMB"), QStringLiteral("USD"), QStringLiteral("HKD"),
                                 QStringLiteral("EUR"), QStringLiteral("JPY")};
    const QStringList currencyNames{QStringLiteral("人民币"), QStringLiteral("美元"), QStringLiteral("港币"),
                                    QStringLiteral("欧元"), QStringLiteral("日元")};
    std::vector<PacketRow> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        PacketRow r;
        const int c = int(g.bounded(5));
        const bool reported = g.bounded(2) == 1;
        const bool modified = g.bounded(3) == 0;
        // 4 + 2 + 2 + 9 characters, the 17 the date fields allow; the month runs 1 to 12 and the
        // day 1 to 28, since bounded's upper end is exclusive.
        const QString created = QStringLiteral("2026%1%2%3")
                                    .arg(g.bounded(1, 13), 2, 10, QLatin1Char('0'))
                                    .arg(g.bounded(1, 29), 2, 10, QLatin1Char('0'))
                                    .arg(digits(g, 9));
        // Values follow HeadShape position by position; TC004 reads 2 and TC006 holds an S-number
        // only on reported rows, and the modification fields repeat the creation time on about one
        // row in three.
        r.values = {QStringLiteral("%1").arg(2020 + int(g.bounded(7))),
                    QStringLiteral("%1").arg(1 + int(g.bounded(12)), 2, 10, QLatin1Char('0')),
                    QStringLiteral("1%1").arg(digits(g, 5)),
                    chinese(g, 4, 30),
                    QStringLiteral("%1").arg(1 + int(g.bounded(3))),
                    QStringLiteral("1"),
                    reported ? QStringLiteral("2") : QStringLiteral("1"),
                    currencies[c],
                    currencyNames[c],
                    reported ? QStringLiteral("S%1").arg(digits(g, 5)) : QVariant(VarNull()),
                    QStringLiteral("2"),
                    g.bounded(2) == 0 ? QVariant(chinese(g, 5, 40)) : QVariant(VarNull()),
                    double(1 + g.bounded(20)),
                    modified ? QVariant(created) : QVariant(VarNull()),
                    modified ? QVariant(QStringLiteral("U%1").arg(digits(g, 3))) : QVariant(VarNull()),
                    created,
                    QStringLiteral("G01"),
                    QStringLiteral("U%1").arg(digits(g, 3)),
                    QStringLiteral("C01")};
        // About one user text in ten is filled with 1 to 8 characters; about one number in four
        // holds a value from 0.00 to 999.99, the rest are 0.
        for (int u = 1; u <= 12; ++u)
            r.values.append(g.bounded(10) == 0 ? QVariant(chinese(g, 1, 8)) : QVariant(VarNull()));
        for (int u = 51; u <= 62; ++u)
            r.values.append(g.bounded(4) == 0 ? QVariant(double(g.bounded(100000)) / 100.0) : QVariant(0.0));
        // Cuts each row to its first columns values, to match a field list taken as a prefix of
        // HeadShape; a columns above 43 adds nothing.
        while (r.values.size() > columns)
            r.values.removeLast();
        rows.push_back(std::move(r));
    }
    return rows;
}

qint64 TextBytes(const std::vector<PacketRow>& rows)
{
    qint64 bytes = 0;
    for (const PacketRow& r : rows)
        for (const QVariant& v : r.values) {
            if (VarIsEmptyOrNull(v))
                continue;
            // Doubles are sized as the product's NumberFormat writes them, everything else by its
            // string form.
            if (v.metaType().id() == QMetaType::Double)
                bytes += dataset::NumberFormat::FloatToStr(v.toDouble()).toUtf8().size();
            else
                bytes += v.toString().toUtf8().size();
        }
    return bytes;
}

double BestOf(int runs, const std::function<void()>& body)
{
    // With runs of zero or less the loop never runs and the largest double comes back.
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

} // namespace qrv::bench
