#include "platform/appserver/ReferenceCheck.h"

#include "platform/appserver/Database.h"
#include "platform/appserver/Schema.h"

namespace qrv::appserver {

namespace {

bool Named(const QStringList* changed, const QStringList& columns)
{
    if (!changed)
        return true;
    for (const QString& c : columns)
        if (changed->contains(c, Qt::CaseInsensitive))
            return true;
    return false;
}

QString ValuesText(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values)
        parts.append(v.toString().trimmed());
    return parts.join(QLatin1Char('-'));
}

QString Label(const Table& table)
{
    return table.label.isEmpty() ? table.name : table.label;
}

} // namespace

ReferenceCheck::ReferenceCheck(Database& db) : db_(db) {}

void ReferenceCheck::ExpectReferenced(quint32 rowId, const QString& rowText, const Table& table, const Values& values,
                                      const QStringList* changed)
{
    for (const ForeignKey& fk : table.foreignKeys) {
        if (!Named(changed, fk.columns))
            continue;
        const Table* target = db_.GetSchema().FindTable(fk.table);
        if (!target)
            continue;
        QVariantList refers;
        for (const QString& c : fk.columns) {
            const QVariant v = values(c);
            if (!v.isValid() || v.isNull())
                break;
            refers.append(v);
        }
        if (refers.size() == fk.columns.size())
            expect({rowId, rowText, table.name, target, fk.targetColumns, refers, true});
    }
}

void ReferenceCheck::ExpectUnreferenced(quint32 rowId, const QString& rowText, const Table& table, const Values& before,
                                        const QStringList* changed)
{
    if (!Named(changed, table.key))
        return;
    for (const Table& referring : db_.GetSchema().Tables()) {
        if (!referring.IsIn(db_.IsCompany() ? Location::Company : Location::System))
            continue;
        for (const ForeignKey& fk : referring.foreignKeys) {
            if (fk.table.compare(table.name, Qt::CaseInsensitive) != 0)
                continue;
            QVariantList key;
            for (const QString& c : fk.targetColumns) {
                const QVariant v = before(c);
                if (!v.isValid() || v.isNull())
                    break;
                key.append(v);
            }
            if (key.size() == fk.targetColumns.size())
                expect({rowId, rowText, table.name, &referring, fk.columns, key, false});
        }
    }
}

void ReferenceCheck::expect(Pending pending)
{
    // A document's lines all refer to its head: one look is enough.
    const QString id =
        QStringLiteral("%1\x1f%2\x1f%3\x1f%4")
            .arg(pending.mustExist ? 1 : 0)
            .arg(pending.table->name, pending.columns.join(QLatin1Char(',')), ValuesText(pending.values));
    if (seen_.contains(id))
        return;
    seen_.insert(id);
    pending_.push_back(std::move(pending));
}

std::optional<ReferenceCheck::Broken> ReferenceCheck::Run() const
{
    for (const Pending& p : pending_) {
        QStringList terms;
        for (const QString& c : p.columns)
            terms.append(c + QStringLiteral(" = ?"));
        QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                          .arg(db_.Table(p.table->name), terms.join(QLatin1String(" AND ")));
        // Kept until the commit, as the engine's own check would keep it, so no one removes it meanwhile.
        if (p.mustExist && db_.Kind() == DbKind::PostgreSQL)
            sql += QStringLiteral(" FOR KEY SHARE");
        const bool found = !db_.Select(sql, p.values, 1).isEmpty();
        if (found == p.mustExist)
            continue;
        const QString other = p.table->name + QLatin1Char(' ') + ValuesText(p.values);
        const QString message =
            p.mustExist
                ? QStringLiteral("资料（%1）所指的%2（%3）不存在，不能存档。").arg(p.rowText, Label(*p.table), other)
                : QStringLiteral("资料（%1）仍被%2（%3）引用，不能删除或更改键值。")
                      .arg(p.rowText, Label(*p.table), other);
        return Broken{p.rowId, message, p.context};
    }
    return std::nullopt;
}

void ReferenceCheck::Clear()
{
    pending_.clear();
    seen_.clear();
}

} // namespace qrv::appserver
