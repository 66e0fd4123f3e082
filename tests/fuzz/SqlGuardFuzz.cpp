#include "platform/appserver/ConditionGuard.h"
#include "platform/appserver/Schema.h"
#include "platform/appserver/SelectShape.h"
#include "platform/appserver/SqlDialect.h"
#include "platform/appserver/SqlTokenizer.h"
#include "platform/automation/Exceptions.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace qrv;
using namespace qrv::appserver;

// A client's SQL texts as the server reads them: the tokenizer (whose tokens must cover the text
// without gaps), the guard in each of its modes, the dialect's rewrite of what the guard lets
// through, and the provider's reading of a select. The first byte picks the engine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const DbKind kind = data[0] & 1 ? DbKind::PostgreSQL : DbKind::SQLite;
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const QList<SqlToken> tokens = SqlTokenizer::Tokenize(sql, kind);
    qsizetype at = 0;
    for (const SqlToken& t : tokens) {
        if (t.begin != at || t.length <= 0)
            std::abort();
        at = t.End();
    }
    if (at != sql.size())
        std::abort();

    static const Schema& schema = Schema::Standard();
    const SqlDialect dialect(kind, schema, QStringLiteral("DEMO"), QStringLiteral("main"), QStringLiteral("QRVSYS"),
                             QStringLiteral("sys"));
    const ConditionGuard guard(kind);
    const auto tryRun = [&](const auto& check) {
        try {
            check();
            dialect.Rewrite(sql);
        } catch (const Exception&) {
        }
    };
    tryRun([&] { guard.CheckCondition(sql); });
    tryRun([&] { guard.CheckOrder(sql); });
    tryRun([&] { guard.CheckSimpleSql(sql); });
    tryRun([&] { guard.CheckTransactionSql(sql); });
    try {
        SelectShape::Parse(sql, schema, kind);
    } catch (const Exception&) {
    }
    return 0;
}
