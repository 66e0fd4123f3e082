/*
 * Keeps fixed sets of upper-cased names, each built once on first use: functions both engines
 * share, functions only SQLite has, functions only PostgreSQL has, and the words that may stand
 * before "(" without calling anything. IsAllowed tries the shared set first and then only the set
 * of the given engine, so a name from the other engine's set is refused. Names are compared by
 * upper-casing the input, so the case a client writes in never matters.
 */
#include "platform/appserver/ClientFunctions.h"

#include <QSet>
#include <QString>

namespace qrv::appserver {

namespace {

// Upper-cases each name once so a lookup needs only to upper-case its input; a name listed twice
// collapses into one entry.
QSet<QString> Upper(std::initializer_list<const char*> names)
{
    QSet<QString> set;
    for (const char* n : names)
        set.insert(QString::fromLatin1(n).toUpper());
    return set;
}

// A function-local static is built on the first call and reused afterwards, and C++ runs its
// initialisation only once even with concurrent callers.
const QSet<QString>& Common()
{
    static const QSet<QString> names = Upper({// aggregates
                                              "count", "sum", "avg", "min", "max",
                                              // text
                                              "length", "upper", "lower", "trim", "ltrim", "rtrim", "substr",
                                              "substring", "replace", "instr", "rpad", "char", "hex", "quote",
                                              // numbers
                                              "abs", "round", "sign",
                                              // conversion
                                              "cast", "coalesce", "nullif"});
    return names;
}

const QSet<QString>& SqliteOnly()
{
    static const QSet<QString> names = Upper({"group_concat", "total", "ifnull", "iif", "unicode", "printf", "date",
                                              "time", "datetime", "julianday", "strftime", "typeof"});
    return names;
}

const QSet<QString>& PostgresOnly()
{
    static const QSet<QString> names = Upper({"lpad",         "string_agg", "char_length", "character_length",
                                              "octet_length", "btrim",      "position",    "strpos",
                                              "left",         "right",      "concat",      "concat_ws",
                                              "repeat",       "reverse",    "initcap",     "split_part",
                                              "translate",    "chr",        "ascii",       "ceil",
                                              "ceiling",      "floor",      "trunc",       "mod",
                                              "power",        "sqrt",       "greatest",    "least",
                                              "to_char",      "to_number",  "to_date",     "to_timestamp",
                                              "date_part",    "date_trunc", "extract",     "now",
                                              "age",          "make_date"});
    return names;
}

} // namespace

bool ClientFunctions::IsAllowed(DbKind kind, QStringView name)
{
    // For example "Substr" becomes "SUBSTR", which is in the shared set, so it is allowed on
    // either engine.
    const QString upper = name.toString().toUpper();
    if (Common().contains(upper))
        return true;
    // Any kind other than SQLite falls to the PostgreSQL set: "ifnull" is allowed only on SQLite,
    // "lpad" only on the other engine.
    return kind == DbKind::SQLite ? SqliteOnly().contains(upper) : PostgresOnly().contains(upper);
}

bool ClientFunctions::IsKeyword(QStringView name)
{
    // This set does not depend on the engine, and the guard accepts a word found here before it
    // looks at the function sets.
    static const QSet<QString> words =
        Upper({"and", "or", "not", "in", "exists", "any", "all", "some", "between", "like", "is", "case", "when",
               "then", "else", "as", "on", "join", "using", "select", "from", "where", "having", "by", "union",
               "except", "intersect", "distinct", "escape", "values",
               // types with a size or precision, as a cast names them
               "numeric", "decimal", "varchar", "character", "varying", "nvarchar", "nchar", "time", "timestamp",
               "interval", "float", "bit"});
    return words.contains(name.toString().toUpper());
}

} // namespace qrv::appserver
