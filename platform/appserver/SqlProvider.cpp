/*
 * Serves dataset packets from a list of selects. The first level gives the head rows, and each
 * further level is nested under the rows of the level before it, linked by key columns. The
 * constructor parses each select into a SelectShape and resolves its key. GetRecords pages the
 * heads in keyset order, using the state cursor_, sent_, sentCount_ and limit_, then attachNested
 * reads the nested rows in batches and hangs them on their owners. DataRequest replaces the
 * condition and the order and clears started_, so the next GetRecords starts over from the first
 * row.
 */
#include "platform/appserver/SqlProvider.h"

#include "platform/appserver/ClientSql.h"
#include "platform/appserver/ClientTextScope.h"
#include "platform/appserver/ConditionGuard.h"
#include "platform/appserver/Database.h"
#include "platform/appserver/KeysetOrder.h"
#include "platform/appserver/ReadOnlyScope.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/automation/Variant.h"

#include <QHash>
#include <QSqlQuery>

namespace qrv::appserver {

namespace {

// Nested rows are read for this many owners at a time, to keep the bound values of one statement few.
constexpr std::size_t kOwnersPerRead = 100;

dataset::FieldType FieldTypeOf(ColumnType type)
{
    switch (type) {
    case ColumnType::String: return dataset::FieldType::String;
    case ColumnType::Memo: return dataset::FieldType::Memo;
    case ColumnType::Numeric: return dataset::FieldType::Float;
    case ColumnType::Integer: return dataset::FieldType::Integer;
    }
    return dataset::FieldType::Unknown;
}

// Converts to the column's type, so a stored "12.50" for a Numeric column becomes the double 12.5;
// a null or invalid value becomes VarNull.
QVariant PacketValue(const QVariant& stored, ColumnType type)
{
    if (stored.isNull() || !stored.isValid())
        return VarNull();
    switch (type) {
    case ColumnType::String:
    case ColumnType::Memo: return stored.toString();
    case ColumnType::Numeric: return stored.toDouble();
    case ColumnType::Integer: return stored.toLongLong();
    }
    return stored;
}

// Values are trimmed and joined by the unit separator 0x1f: {"A01 ", 7} gives "A01\x1f7". A null
// and an empty text give the same part.
QString KeyText(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values)
        parts.append(VarIsNull(v) ? QString() : v.toString().trimmed());
    return parts.join(QChar(0x1f));
}

} // namespace

SqlProvider::SqlProvider(Database& db, const ConditionGuard& guard, std::vector<ProviderLevel> levels, Options options)
    : db_(db), guard_(guard), options_(std::move(options))
{
    if (levels.empty())
        throw SqlRefused(QStringLiteral("A provider needs a select"));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        Level level{SelectShape::Parse(levels[i].select, db.GetSchema(), db.Kind()), {}, {}, {}};
        for (const QString& k : levels[i].key) {
            // A key may be qualified ("FCSTC.TC001"); only the last dotted part is looked up, and
            // blank entries are skipped.
            const QString name = k.section(QLatin1Char('.'), -1).trimmed();
            if (name.isEmpty())
                continue;
            const int item = level.shape.IndexOf(name);
            // Only a writable item, that is a column of the level's main table, can be a key.
            if (item < 0 || !level.shape.Items()[item].writable)
                throw SqlRefused(QStringLiteral("The key column %1 is not a column of %2 in the provider's select")
                                     .arg(name, level.shape.MainTable().name));
            level.key.append(level.shape.Items()[item].name);
            level.keyItems.append(item);
        }
        if (level.key.isEmpty())
            throw SqlRefused(QStringLiteral("The provider has no key for %1").arg(level.shape.MainTable().name));
        if (i + 1 < levels.size()) {
            level.nestedName = levels[i].nestedName.trimmed();
            if (level.nestedName.isEmpty() || !Schema::IsIdentifier(level.nestedName))
                throw SqlRefused(QStringLiteral("A nested level needs a name"));
        }
        // attachNested links a nested row to its owner through the nested level's first key
        // columns, as many as the owner has, so each level needs at least one more key column than
        // the level above it.
        if (i > 0 && level.key.size() <= levels_.back().key.size())
            throw SqlRefused(QStringLiteral("The key of %1 must extend the key of %2")
                                 .arg(level.shape.MainTable().name, levels_.back().shape.MainTable().name));
        levels_.push_back(std::move(level));
    }
    // Without a client order, heads are paged by their key alone.
    pageOrder_ =
        std::make_unique<KeysetOrder>(levels_.front().shape, levels_.front().keyItems, QString(), db.Dialect());
}

SqlProvider::~SqlProvider() = default;

// Recursive: a level with a nested name ends with a DataSet field holding the next level's fields,
// matching the null placeholder that readRow appends.
std::vector<dataset::FieldDesc> SqlProvider::fieldsOf(std::size_t level) const
{
    const Level& l = levels_[level];
    std::vector<dataset::FieldDesc> fields;
    for (qsizetype i = 0; i < l.shape.Items().size(); ++i) {
        const SelectShape::Item& item = l.shape.Items()[i];
        dataset::FieldDesc d;
        d.name = item.name;
        d.type = FieldTypeOf(item.column.type);
        d.size = item.column.type == ColumnType::String ? item.column.size : 0;
        d.required = l.keyItems.contains(int(i));
        fields.push_back(std::move(d));
    }
    if (!l.nestedName.isEmpty()) {
        dataset::FieldDesc d;
        d.name = l.nestedName;
        d.type = dataset::FieldType::DataSet;
        d.fields = fieldsOf(level + 1);
        fields.push_back(std::move(d));
    }
    return fields;
}

std::vector<dataset::FieldDesc> SqlProvider::Fields() const
{
    return fieldsOf(0);
}

// Values are appended in the order the placeholders appear: first any from the client condition,
// then the scope's bound values. With neither text the result is empty and no WHERE is added.
QString SqlProvider::whereOf(const QString& condition, QVariantList& values) const
{
    QStringList where;
    const QString checked = ClientSql::Condition(db_, guard_, condition);
    if (!checked.isEmpty())
        where.append(QLatin1Char('(') + checked + QLatin1Char(')'));
    if (options_.scope) {
        const auto [text, bound] = options_.scope();
        if (!text.isEmpty()) {
            where.append(QLatin1Char('(') + text + QLatin1Char(')'));
            values += bound;
        }
    }
    return where.join(QLatin1String(" AND "));
}

QString SqlProvider::headSql(bool count, const QString& condition, QVariantList& values) const
{
    const Level& head = levels_.front();
    const QString where = whereOf(condition, values);
    QString sql = db_.Dialect().Rewrite(count ? QStringLiteral("SELECT count(*) ") + head.shape.FromClause()
                                              : head.shape.Select());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return sql;
}

// Reads until wanted rows are collected or the data ends. Each round selects after the cursor and
// asks for one row more than is still missing: with wanted 10 and no rows yet, LIMIT 11. Rows
// skipped because they were already sent still count in read, so a round can end full but short of
// wanted, and then the loop reads again from the advanced cursor. A negative wanted reads
// everything in one round.
bool SqlProvider::readHeads(int wanted, std::vector<dataset::PacketRow>& rows)
{
    const Level& head = levels_.front();
    const QString select = db_.Dialect().Rewrite(head.shape.SelectWith(pageOrder_->ExtraItems()));
    for (;;) {
        QVariantList values;
        QString where = whereOf(condition_, values);
        if (!cursor_.isEmpty())
            where =
                (where.isEmpty() ? QString() : where + QStringLiteral(" AND ")) + pageOrder_->After(cursor_, values);
        QString sql = select;
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        sql += QStringLiteral(" ORDER BY ") + pageOrder_->OrderBy();
        // One row more than wanted tells whether the packet is the last.
        const int asked = wanted < 0 ? -1 : wanted - int(rows.size()) + 1;
        if (asked >= 0)
            sql += QStringLiteral(" LIMIT %1").arg(asked);
        int read = 0;
        bool more = false;
        {
            ClientTextScope clientText(db_);
            QSqlQuery query = db_.Exec(sql, values);
            while (query.next()) {
                ++read;
                // The surplus row is not consumed and the cursor stays before it, so the next
                // packet starts with it. With wanted 0 no row is returned and only more is
                // reported.
                if (wanted >= 0 && int(rows.size()) == wanted) {
                    more = true;
                    break;
                }
                // The cursor also advances over skipped rows, so the next round does not read them
                // again.
                cursor_ = pageOrder_->CursorOf(query);
                dataset::PacketRow row;
                row.values = readRow(query, head);
                QVariantList key;
                for (int item : head.keyItems)
                    key.append(row.values[item]);
                // A row that a change moved after the cursor has been sent already.
                if (sent_.contains(KeyText(key)))
                    continue;
                sent_.insert(KeyText(key));
                rows.push_back(std::move(row));
            }
            db_.CheckRead(query);
            query.finish();
        }
        if (more)
            return true;
        // Fewer rows than asked means the data has ended.
        if (asked < 0 || read < asked)
            return false;
    }
}

QVariantList SqlProvider::readRow(const QSqlQuery& query, const Level& level) const
{
    QVariantList row;
    const QList<SelectShape::Item>& items = level.shape.Items();
    row.reserve(items.size() + 1);
    for (qsizetype i = 0; i < items.size(); ++i)
        row.append(PacketValue(query.value(int(i)), items[i].column.type));
    if (!level.nestedName.isEmpty())
        row.append(VarNull());
    return row;
}

// Owners are taken 100 at a time. Each owner adds one "(alias.key = ? AND …)" term, and the terms
// are joined with OR. Every owner gets exactly one nested packet, empty when nothing matches. Rows
// are matched back through the KeyText of their first links key values.
void SqlProvider::attachNested(std::vector<dataset::PacketRow>& owners, std::size_t level)
{
    if (level + 1 >= levels_.size() || owners.empty())
        return;
    const Level& owner = levels_[level];
    const Level& nested = levels_[level + 1];
    const qsizetype links = owner.key.size();
    QStringList orderBy;
    for (const QString& k : nested.key)
        orderBy.append(nested.shape.MainAlias() + QLatin1Char('.') + k);
    QStringList linkTerms;
    for (qsizetype k = 0; k < links; ++k)
        linkTerms.append(nested.shape.MainAlias() + QLatin1Char('.') + nested.key[k] + QStringLiteral(" = ?"));
    const QString oneOwner = QLatin1Char('(') + linkTerms.join(QLatin1String(" AND ")) + QLatin1Char(')');
    const QString select = db_.Dialect().Rewrite(nested.shape.Select());

    for (std::size_t start = 0; start < owners.size(); start += kOwnersPerRead) {
        const std::size_t end = std::min(owners.size(), start + kOwnersPerRead);
        QHash<QString, std::size_t> byKey;
        QVariantList values;
        QStringList terms;
        for (std::size_t i = start; i < end; ++i) {
            QVariantList key;
            for (int item : owner.keyItems)
                key.append(owners[i].values[item]);
            // Two owners with the same key text share one entry, and the later one receives the
            // rows.
            byKey.insert(KeyText(key), i);
            values += key;
            terms.append(oneOwner);
            owners[i].nested.assign(1, {});
        }
        const QString sql = select + QStringLiteral(" WHERE ") + terms.join(QLatin1String(" OR ")) +
                            QStringLiteral(" ORDER BY ") + orderBy.join(QLatin1String(", "));
        std::vector<dataset::PacketRow> rows;
        {
            // The select may carry a client's colour conditions.
            ClientTextScope clientText(db_);
            QSqlQuery query = db_.Exec(sql, values);
            while (query.next()) {
                dataset::PacketRow row;
                row.values = readRow(query, nested);
                rows.push_back(std::move(row));
            }
            db_.CheckRead(query);
            query.finish();
        }
        // Deeper levels must be attached while the rows are still here, before they are moved into
        // their owners.
        attachNested(rows, level + 1);
        for (dataset::PacketRow& row : rows) {
            QVariantList key;
            for (qsizetype k = 0; k < links; ++k)
                key.append(row.values[nested.keyItems[k]]);
            const auto it = byKey.constFind(KeyText(key));
            if (it != byKey.constEnd())
                owners[*it].nested[0].push_back(std::move(row));
        }
    }
}

// Paging state is reset by request.reset, or on the first call after construction or after
// DataRequest; the row limit is read once at each reset.
dataset::Packet SqlProvider::GetRecords(const dataset::RecordsRequest& request)
{
    ReadOnlyScope readOnly(db_);
    if (request.reset || !started_) {
        cursor_.clear();
        sent_.clear();
        sentCount_ = 0;
        limit_ = options_.rowLimit ? options_.rowLimit() : 0;
        started_ = true;
    }
    dataset::Packet packet;
    if (request.metadata)
        packet.fields = Fields();
    int wanted = request.count;
    // With a limit of 50 and 40 rows sent, a count of -1 or of 20 both become 10. At the limit
    // wanted is 0, so no rows come back and more is false.
    if (limit_ > 0)
        wanted = std::min(wanted < 0 ? limit_ : wanted, limit_ - sentCount_);
    const bool more = readHeads(wanted, packet.rows);
    sentCount_ += int(packet.rows.size());
    attachNested(packet.rows, 0);
    packet.more = more && (limit_ <= 0 || sentCount_ < limit_);
    return packet;
}

QVariant SqlProvider::DataRequest(const QVariant& data)
{
    QString condition;
    QString order;
    // An array holds the condition first and the order second; any other non-empty value is only a
    // condition.
    if (VarIsArray(data)) {
        if (VarArrayHighBound(data, 1) >= VarArrayLowBound(data, 1))
            condition = VarToStr(VarArrayGet(data, VarArrayLowBound(data, 1)));
        if (VarArrayHighBound(data, 1) > VarArrayLowBound(data, 1))
            order = VarToStr(VarArrayGet(data, VarArrayLowBound(data, 1) + 1));
    } else if (!VarIsEmptyOrNull(data)) {
        condition = VarToStr(data);
    }
    // Refused here, so the client learns of a bad condition when it asks, not at its next fetch.
    ClientSql::Condition(db_, guard_, condition);
    ClientSql::Order(db_, guard_, order);
    // Both texts are checked and the new order is built before any state changes, so a refused
    // request leaves the previous condition, order and paging as they were.
    auto pageOrder =
        std::make_unique<KeysetOrder>(levels_.front().shape, levels_.front().keyItems, order, db_.Dialect());
    pageOrder_ = std::move(pageOrder);
    condition_ = condition;
    order_ = order;
    started_ = false;
    if (options_.conditionChanged)
        options_.conditionChanged(condition_);
    return QVariant(true);
}

int SqlProvider::RowCount()
{
    return CountRows(condition_);
}

// Counts with the given condition under the provider's scope; the client order plays no part in
// it.
int SqlProvider::CountRows(const QString& condition)
{
    QVariantList values;
    const QString sql = headSql(true, condition, values);
    ReadOnlyScope readOnly(db_);
    ClientTextScope clientText(db_);
    return db_.SelectValue(sql, values).toInt();
}

} // namespace qrv::appserver
