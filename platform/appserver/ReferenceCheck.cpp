/*
 * Gathers the references that one document's written rows must keep, then checks them against the
 * database. Each Expect call resolves the table's foreign keys through referencesOf, which caches
 * them per table and direction in resolved_, reads the row's values at the resolved column places,
 * and queues a Pending lookup; expect drops repeats. Run turns each pending lookup into a one-row
 * SELECT and answers the first whose finding differs from what was expected, with a readable
 * message. Clear empties the queue between documents but keeps resolved_, whose entries point into
 * the schema's tables and foreign keys.
 */
#include "platform/appserver/ReferenceCheck.h"

#include "platform/appserver/Database.h"
#include "platform/appserver/Schema.h"
#include "platform/automation/Variant.h"

namespace qrv::appserver {

namespace {

// With no list, every reference counts. Otherwise one column of `columns` named in `changed`,
// compared case-insensitively, is enough: changed {"td004"} and columns {"TD004","TD005"} answers
// true.
bool Named(const QStringList* changed, const QStringList& columns)
{
    if (!changed)
        return true;
    for (const QString& c : columns)
        if (changed->contains(c, Qt::CaseInsensitive))
            return true;
    return false;
}

// Joins each value's trimmed text with '-': ("A  ", 3) gives "A-3". It feeds both the duplicate
// key in expect and the messages of Run.
QString ValuesText(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values)
        parts.append(v.toString().trimmed());
    return parts.join(QLatin1Char('-'));
}

// Falls back to the table's name when it has no label.
QString Label(const Table& table)
{
    return table.label.isEmpty() ? table.name : table.label;
}

// Each name's place is its distance from the start of table.columns. A name the table does not
// have gets -1, which ValuesAt reads as an empty value, so that reference is never checked.
std::vector<int> PlacesOf(const Table& table, const QStringList& names)
{
    std::vector<int> places;
    for (const QString& name : names) {
        const Column* c = table.FindColumn(name);
        places.push_back(c ? int(c - table.columns.constData()) : -1);
    }
    return places;
}

// The row's values in the columns at those places; nothing when one is empty: such a reference refers to
// nothing.
std::optional<QVariantList> ValuesAt(const std::vector<int>& places, const ReferenceCheck::Values& values)
{
    QVariantList found;
    for (const int place : places) {
        // A single missing, invalid or null column drops the whole reference. A composite
        // reference that is only partly filled is therefore skipped rather than looked up with a
        // gap.
        const QVariant v = place < 0 ? QVariant() : values(place);
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        found.append(v);
    }
    return found;
}

} // namespace

ReferenceCheck::ReferenceCheck(Database& db) : db_(db) {}

QString ReferenceCheck::RowText(const QString& table, const QVariantList& key)
{
    QStringList parts;
    for (const QVariant& v : key)
        parts.append(VarToStr(v).trimmed());
    return table + QLatin1Char(' ') + parts.join(QLatin1Char('-'));
}

const std::vector<ReferenceCheck::Reference>& ReferenceCheck::referencesOf(const Table& table, bool referred)
{
    // The cache is keyed on the table's address and the direction, and it is filled on the first
    // call only. std::map keeps the returned vector valid while later keys are added.
    auto [it, added] = resolved_.try_emplace({&table, referred});
    if (!added)
        return it->second;
    // Own places are this table's foreign key columns, and the lookup goes to the target's
    // columns. A foreign key whose target table the schema does not know is left out.
    if (referred) {
        // The tables this one refers to.
        for (const ForeignKey& fk : table.foreignKeys)
            if (const Table* target = db_.GetSchema().FindTable(fk.table))
                it->second.push_back({target, &fk.targetColumns, PlacesOf(table, fk.columns), &fk.columns});
        return it->second;
    }
    // The tables that refer to this one, in this database.
    for (const Table& referring : db_.GetSchema().Tables()) {
        // Only the referring tables stored in this kind of database are taken. The referring key's
        // target columns locate the values in this row, and its own columns are the ones looked up
        // in the referring table.
        if (!referring.IsIn(db_.IsCompany() ? Location::Company : Location::System))
            continue;
        for (const ForeignKey& fk : referring.foreignKeys)
            if (fk.table.compare(table.name, Qt::CaseInsensitive) == 0)
                it->second.push_back({&referring, &fk.columns, PlacesOf(table, fk.targetColumns), &fk.targetColumns});
    }
    return it->second;
}

void ReferenceCheck::ExpectReferenced(quint32 rowId, const RowName& row, const Table& table, const Values& values,
                                      const QStringList* changed)
{
    for (const Reference& r : referencesOf(table, true)) {
        // A reference whose own columns were not changed is skipped. When every value it needs is
        // present, it becomes a lookup that must find a row.
        if (!Named(changed, *r.ownNames))
            continue;
        if (std::optional<QVariantList> refers = ValuesAt(r.own, values))
            expect({rowId, row, r.other, r.columns, std::move(*refers), true});
    }
}

void ReferenceCheck::ExpectUnreferenced(quint32 rowId, const RowName& row, const Table& table, const Values& before,
                                        const QStringList* changed)
{
    // Nothing is expected unless a column of the table's key was removed or changed. The values
    // come from the row as it was before.
    if (!Named(changed, table.key))
        return;
    for (const Reference& r : referencesOf(table, false))
        if (std::optional<QVariantList> key = ValuesAt(r.own, before))
            expect({rowId, row, r.other, r.columns, std::move(*key), false});
}

void ReferenceCheck::expect(Pending pending)
{
    // A document's lines all refer to its head: one look is enough. They come one after another, so the
    // last look answers most of them without building its text.
    if (!pending_.empty()) {
        // Consecutive duplicates, such as a document's lines all naming the same head, are caught
        // here without building the key text.
        const Pending& last = pending_.back();
        if (last.mustExist == pending.mustExist && last.table == pending.table && last.columns == pending.columns &&
            last.values == pending.values)
            return;
    }
    // The key separates its fields with the 0x1f character. The flag comes first, so one lookup
    // expected both to exist and to be absent stays queued twice.
    const QString id =
        QStringLiteral("%1\x1f%2\x1f%3\x1f%4")
            .arg(pending.mustExist ? 1 : 0)
            .arg(pending.table->name, pending.columns->join(QLatin1Char(',')), ValuesText(pending.values));
    if (seen_.contains(id))
        return;
    seen_.insert(id);
    pending_.push_back(std::move(pending));
}

std::optional<ReferenceCheck::Broken> ReferenceCheck::Run() const
{
    for (const Pending& p : pending_) {
        QStringList terms;
        for (const QString& c : *p.columns)
            terms.append(c + QStringLiteral(" = ?"));
        // The table and column names come from the schema, and the values are bound as parameters.
        QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                          .arg(db_.Table(p.table->name), terms.join(QLatin1String(" AND ")));
        // Kept until the commit, as the engine's own check would keep it, so no one removes it meanwhile.
        if (p.mustExist && db_.Kind() == DbKind::PostgreSQL)
            sql += QStringLiteral(" FOR KEY SHARE");
        // One row is enough to decide. The lookup is broken when its finding differs from
        // mustExist.
        const bool found = !db_.Select(sql, p.values, 1).isEmpty();
        if (found == p.mustExist)
            continue;
        // The message names the written row by its key and the other table by the values looked
        // up. The text depends on whether a row was missing or a referring row remains.
        const QString rowText = RowText(p.row.table, p.row.key);
        const QString other = p.table->name + QLatin1Char(' ') + ValuesText(p.values);
        const QString message =
            p.mustExist
                ? QStringLiteral("资料（%1）所指的%2（%3）不存在，不能存档。").arg(rowText, Label(*p.table), other)
                : QStringLiteral("资料（%1）仍被%2（%3）引用，不能删除或更改键值。")
                      .arg(rowText, Label(*p.table), other);
        // The context is the written row's table, not the table that was looked up.
        return Broken{p.rowId, message, p.row.table};
    }
    return std::nullopt;
}

void ReferenceCheck::Clear()
{
    // resolved_ is left alone, so the resolutions made for one document serve the later ones.
    pending_.clear();
    seen_.clear();
}

} // namespace qrv::appserver
