#include "platform/appserver/Database.h"
#include "platform/appserver/PreparedStatement.h"
#include "platform/appserver/ReferenceCheck.h"
#include "platform/appserver/SqlProvider.h"
#include "platform/appserver/StorageErrors.h"
#include "platform/appserver/Transaction.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"
#include "platform/os/CodePage.h"

#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace qrv::appserver {

namespace {

// What a refused row's reconcile error carries as its code.
enum RefusalCode {
    ChangedByOthers = 1, // updated or removed since it was read
    KeyExists = 2,
    DoesNotFit = 3, // too long for its column, or not a number where one is stored
    EngineRefused = 4,
    BrokenReference = 5, // refers to a row that is not there, or is still referred to
};

// FLAG counts the saves of a row and wraps after 999.
constexpr qlonglong kFlagModulus = 1000;

struct Refusal {
    quint32 rowId;
    RefusalCode code;
    QString message;
    QString context;
};

// Most columns of a line are empty: one Null of each type, copied.
QVariant NullOf(ColumnType type)
{
    static const QVariant number{QMetaType::fromType<double>()};
    static const QVariant integer{QMetaType::fromType<qlonglong>()};
    static const QVariant text{QMetaType::fromType<QString>()};
    switch (type) {
    case ColumnType::Numeric: return number;
    case ColumnType::Integer: return integer;
    default: return text;
    }
}

// The value as the column stores it; nullopt when it cannot be stored there.
std::optional<QVariant> StoredValue(const Column& column, const QVariant& value)
{
    if (!value.isValid() || VarIsNull(value))
        return NullOf(column.type);
    // What a client sends most: a text for a text, a number for a number, stored as they are.
    if (column.type == ColumnType::String && value.typeId() == QMetaType::QString) {
        if (!column.FitsText(*static_cast<const QString*>(value.constData())))
            return std::nullopt;
        return value;
    }
    if (column.type == ColumnType::Numeric && value.typeId() == QMetaType::Double) {
        if (!column.FitsNumber(*static_cast<const double*>(value.constData())))
            return std::nullopt;
        return value;
    }
    QVariant v;
    bool ok = true;
    switch (column.type) {
    case ColumnType::String:
    case ColumnType::Memo: v = VarToStr(value); break;
    case ColumnType::Numeric:
        v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        break;
    case ColumnType::Integer:
        v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        break;
    }
    if (!ok || !column.Fits(v))
        return std::nullopt;
    return v;
}

} // namespace

class SqlProvider::Applier {
public:
    Applier(SqlProvider& provider, const dataset::Delta& delta) : p_(provider), references_(provider.db_)
    {
        static const std::vector<dataset::FieldDesc> none;
        const std::vector<dataset::FieldDesc>* fields = &delta.fields;
        for (std::size_t level = 0; level < p_.levels_.size(); ++level) {
            const Level& l = p_.levels_[level];
            Mapping m;
            int datasetColumns = 0;
            const std::vector<dataset::FieldDesc>* next = nullptr;
            for (const dataset::FieldDesc& f : fields ? *fields : none) {
                m.items.push_back(f.type == dataset::FieldType::DataSet ? -1 : l.shape.IndexOf(f.name));
                if (f.type == dataset::FieldType::DataSet) {
                    if (!l.nestedName.isEmpty() && f.name.compare(l.nestedName, Qt::CaseInsensitive) == 0) {
                        m.nestedList = datasetColumns;
                        next = &f.fields;
                    }
                    ++datasetColumns;
                }
            }
            for (const QString& k : l.key)
                m.keyColumns.append(m.columnOf(l.shape, k));
            m.flagColumn = l.shape.MainTable().FindColumn(QStringLiteral("FLAG"))
                               ? m.columnOf(l.shape, QStringLiteral("FLAG"))
                               : -1;
            QStringList names;
            QStringList marks;
            for (std::size_t j = 0; j < m.items.size(); ++j) {
                if (m.items[j] < 0 || !l.shape.Items()[m.items[j]].writable)
                    continue;
                m.insertColumns.push_back(int(j));
                names.append(l.shape.Items()[m.items[j]].name);
                marks.append(QStringLiteral("?"));
            }
            const Table& written = l.shape.MainTable();
            m.placeOfColumn.assign(std::size_t(written.columns.size()), -1);
            for (std::size_t at = 0; at < m.insertColumns.size(); ++at)
                if (const Column* c = written.FindColumn(l.shape.Items()[m.items[m.insertColumns[at]]].name))
                    m.placeOfColumn[std::size_t(c - written.columns.constData())] = int(at);
            for (int k : m.keyColumns)
                m.keyInInsert.append(k < 0 ? -1
                                           : int(std::find(m.insertColumns.begin(), m.insertColumns.end(), k) -
                                                 m.insertColumns.begin()));
            m.insertSql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(p_.db_.Table(l.shape.MainTable().name), names.join(QLatin1String(", ")),
                                   marks.join(QLatin1String(", ")));
            maps_.push_back(std::move(m));
            inserts_.emplace_back();
            fields = next;
        }
    }

    dataset::ApplyResult Run(const dataset::Delta& delta, int maxErrors)
    {
        dataset::ApplyResult result;
        Database& db = p_.db_;
        Transaction transaction(db);
        for (const dataset::DeltaRow& row : delta.rows) {
            Transaction document(db);
            references_.Clear();
            queued_ = {};
            try {
                apply(row, 0, std::nullopt);
                if (const std::optional<ReferenceCheck::Broken> broken = references_.Run())
                    throw Refusal{broken->rowId, BrokenReference, broken->message, broken->context};
                document.Commit();
            } catch (const Refusal& r) {
                document.Rollback();
                result.errors.push_back({r.rowId, r.message, r.context, int(r.code), 0});
                if (maxErrors >= 0 && result.errors.size() > std::size_t(maxErrors))
                    return result;
            }
        }
        transaction.Commit();
        result.committed = true;
        if (!number_.isEmpty() && p_.options_.numbered)
            p_.options_.numbered(number_);
        return result;
    }

private:
    struct Mapping {
        std::vector<int> items; // per delta column: the select's item, -1 for none
        int nestedList = -1;    // which of DeltaRow::nested holds the next level
        QList<int> keyColumns;  // per key column: its delta column, -1 when the delta lacks it
        int flagColumn = -1;
        // What an insert writes: the delta columns of the table's own columns, in order, and the statement.
        std::vector<int> insertColumns;
        QList<int> keyInInsert; // per key column: its place among insertColumns, -1 when absent
        std::vector<int> placeOfColumn; // per column of the table: its place among insertColumns, -1 for none
        QString insertSql;

        int columnOf(const SelectShape& shape, const QString& name) const
        {
            const int item = shape.IndexOf(name);
            for (std::size_t j = 0; j < items.size(); ++j)
                if (items[j] == item && item >= 0)
                    return int(j);
            return -1;
        }
    };

    const Level& level(std::size_t l) const { return p_.levels_[l]; }
    QString table(std::size_t l) const { return level(l).shape.MainTable().name; }

    [[noreturn]] void refuse(const dataset::DeltaRow& row, RefusalCode code, const QString& message,
                             const QString& context) const
    {
        throw Refusal{row.rowId, code, message, context};
    }

    QVariantList originalKey(const dataset::DeltaRow& row, std::size_t l) const
    {
        QVariantList key;
        const Mapping& m = maps_[l];
        for (qsizetype k = 0; k < m.keyColumns.size(); ++k) {
            if (m.keyColumns[k] < 0)
                refuse(row, EngineRefused, QStringLiteral("存档资料缺少键值栏位 %1。").arg(level(l).key[k]), table(l));
            key.append(row.original.value(m.keyColumns[k]));
        }
        return key;
    }

    QString keyText(std::size_t l, const QVariantList& key) const
    {
        return ReferenceCheck::RowText(table(l), key);
    }

    // "key = ? AND … AND FLAG = ?" naming the row as it was read, and for an update the original value of every
    // column it changes: a row that someone else saved since it was read no longer matches, whether or not that
    // client raised FLAG. Without a FLAG column every original value of the table's own columns must still be the
    // stored one.
    QString rowCondition(const dataset::DeltaRow& row, std::size_t l, QVariantList& values,
                         const QList<int>& changed = {}) const
    {
        const Mapping& m = maps_[l];
        const QList<SelectShape::Item>& items = level(l).shape.Items();
        QList<int> columns;
        for (int k : m.keyColumns)
            columns.append(k);
        if (m.flagColumn >= 0) {
            if (!columns.contains(m.flagColumn))
                columns.append(m.flagColumn);
            for (int j : changed)
                if (!columns.contains(j))
                    columns.append(j);
        } else {
            for (std::size_t j = 0; j < m.items.size(); ++j)
                if (m.items[j] >= 0 && items[m.items[j]].writable && !columns.contains(int(j)))
                    columns.append(int(j));
        }
        QStringList terms;
        for (int j : columns) {
            const SelectShape::Item& item = items[m.items[j]];
            const std::optional<QVariant> v = StoredValue(item.column, row.original.value(j));
            if (!v || v->isNull()) {
                terms.append(item.name + QStringLiteral(" IS NULL"));
            } else {
                terms.append(item.name + QStringLiteral(" = ?"));
                values.append(*v);
            }
        }
        return terms.join(QLatin1String(" AND "));
    }

    // The save counter after an update the client did not count: one up, wrapping after 999.
    static QVariant RaisedFlag(const QVariant& original)
    {
        bool ok = false;
        const qlonglong flag = VarIsEmptyOrNull(original) ? 0 : original.toLongLong(&ok);
        return QVariant(qlonglong(((ok ? flag : 0) + 1) % kFlagModulus));
    }

    QVariant newValue(const dataset::DeltaRow& row, std::size_t l, int j) const
    {
        const SelectShape::Item& item = level(l).shape.Items()[maps_[l].items[j]];
        const std::optional<QVariant> v = StoredValue(item.column, row.values.value(j));
        if (!v)
            refuse(row, DoesNotFit,
                   QStringLiteral("栏位 %1 的值“%2”超出了栏位的长度或精度。")
                       .arg(item.name, VarToStr(row.values.value(j))),
                   table(l));
        return *v;
    }

    // Runs one of the apply's statements and answers the rows it changed. The statements are prepared once
    // per apply: a document of many lines repeats the same insert.
    int run(const dataset::DeltaRow& row, std::size_t l, const QString& sql, const QVariantList& values,
            const QVariantList& rowKey)
    {
        return run(statements_[sql], row, l, sql, values, rowKey);
    }

    int run(std::unique_ptr<PreparedStatement>& statement, const dataset::DeltaRow& row, std::size_t l,
            const QString& sql, const QVariantList& values, const QVariantList& rowKey)
    {
        flush(); // statements run in the order the rows come
        if (!statement)
            statement = p_.db_.PrepareStatement(sql);
        try {
            return statement->Run(values);
        } catch (const StorageError& e) {
            statement.reset(); // a failed statement is not used again
            refuseFailed(e, row, l, rowKey);
        }
    }

    [[noreturn]] void refuseFailed(const StorageError& e, const dataset::DeltaRow& row, std::size_t l,
                                   const QVariantList& rowKey) const
    {
        const QString key = keyText(l, rowKey);
        if (e.GetReason() == StorageError::Reason::KeyViolation)
            refuse(row, KeyExists, QStringLiteral("资料（%1）已存在，不能重复新增。").arg(key), table(l));
        if (e.GetReason() == StorageError::Reason::Busy || e.GetReason() == StorageError::Reason::Connection)
            throw e;
        refuse(row, EngineRefused, e.Message(), key);
    }

    // On PostgreSQL the new lines of a document go to the server together, a round trip for many lines
    // instead of one per line (SQLite runs in this process: it has no round trips to save).
    bool queues(std::size_t l) const
    {
        return p_.db_.Kind() == DbKind::PostgreSQL && l > 0 && l + 1 == p_.levels_.size();
    }

    // Runs the queued inserts; a failure refuses the first row that failed, as running them one by one would.
    void flush()
    {
        if (queued_.rows.empty())
            return;
        const Queued q = std::exchange(queued_, {});
        std::unique_ptr<PreparedStatement>& statement = inserts_[q.level];
        if (!statement)
            statement = p_.db_.PrepareStatement(maps_[q.level].insertSql);
        std::size_t failed = 0;
        try {
            statement->RunEach(q.values, &failed);
        } catch (const StorageError& e) {
            statement.reset();
            refuseFailed(e, *q.rows[failed], q.level, q.keys[failed]);
        }
    }

    QString nextNumber(const dataset::DeltaRow& row, const QVariantList& key, int numbered)
    {
        const Level& head = level(0);
        const Column& column = head.shape.Items()[head.keyItems[numbered]].column;
        QStringList terms;
        QVariantList values;
        for (int k = 0; k < numbered; ++k) {
            terms.append(head.key[k] + QStringLiteral(" = ?"));
            values.append(key[k]);
        }
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(column.name, p_.db_.Table(table(0)));
        if (!terms.isEmpty())
            sql += QStringLiteral(" WHERE ") + terms.join(QLatin1String(" AND "));
        qlonglong highest = 0;
        for (const QVariantList& r : p_.db_.Select(sql, values)) {
            bool ok = false;
            const qlonglong n = r[0].toString().trimmed().toLongLong(&ok);
            if (ok && n > highest)
                highest = n;
        }
        const QString number = QStringLiteral("%1").arg(highest + 1, column.size, 10, QLatin1Char('0'));
        if (number.size() > column.size)
            refuse(row, DoesNotFit, QStringLiteral("栏位 %1 已无可用的编号。").arg(column.name), table(0));
        return number;
    }

    void insert(const dataset::DeltaRow& row, std::size_t l, const std::optional<QVariantList>& ownerKey,
                QVariantList& key)
    {
        const Mapping& m = maps_[l];
        QVariantList values;
        values.reserve(qsizetype(m.insertColumns.size()));
        for (int j : m.insertColumns)
            values.append(newValue(row, l, j));
        key.clear();
        for (qsizetype k = 0; k < m.keyColumns.size(); ++k) {
            if (m.keyInInsert[k] < 0)
                refuse(row, EngineRefused, QStringLiteral("新增资料缺少键值栏位 %1。").arg(level(l).key[k]), table(l));
            // The owner's key, when the server changed it, replaces the client's copy in the rows under it.
            if (ownerKey && k < ownerKey->size())
                values[m.keyInInsert[k]] = (*ownerKey)[k];
            key.append(values[m.keyInInsert[k]]);
        }
        if (l == 0 && p_.options_.numbering && p_.options_.numbering()) {
            const int numbered = int(m.keyColumns.size()) - 1;
            const QString number = nextNumber(row, key, numbered);
            key[numbered] = number;
            values[m.keyInInsert[numbered]] = number;
            number_ = number;
        }
        if (queues(l)) {
            queued_.level = l;
            queued_.rows.push_back(&row);
            queued_.keys.push_back(key);
            queued_.values.push_back(values);
        } else {
            run(inserts_[l], row, l, m.insertSql, values, key);
        }
        const Table& written = level(l).shape.MainTable();
        references_.ExpectReferenced(row.rowId, {table(l), key}, written, [&](int c) {
            if (const int at = m.placeOfColumn[std::size_t(c)]; at >= 0)
                return values[at];
            // Not written: the column's default, which the engine stores as an empty text, never as null.
            const Column& column = written.columns[c];
            if (!column.defaultValue.isValid())
                return QVariant();
            const QString text = column.defaultValue.toString();
            return column.defaultValue.typeId() == QMetaType::QString && text.isNull() ? QVariant(QStringLiteral(""))
                                                                                       : column.defaultValue;
        });
    }

    // A column's value as the row had it when it was read; invalid when the delta does not carry it.
    QVariant originalValue(const dataset::DeltaRow& row, std::size_t l, const QString& name) const
    {
        const int j = maps_[l].columnOf(level(l).shape, name);
        if (j < 0)
            return {};
        return StoredValue(level(l).shape.Items()[maps_[l].items[j]].column, row.original.value(j))
            .value_or(QVariant());
    }

    void update(const dataset::DeltaRow& row, std::size_t l, QVariantList& key)
    {
        const Mapping& m = maps_[l];
        const QList<SelectShape::Item>& items = level(l).shape.Items();
        key = originalKey(row, l);
        QStringList sets;
        QVariantList values;
        QList<int> changed;
        QStringList changedNames;
        QHash<QString, QVariant> after;
        for (int j : row.ChangedColumns()) {
            if (std::size_t(j) >= m.items.size() || m.items[j] < 0 || !items[m.items[j]].writable)
                continue;
            changed.append(j);
            changedNames.append(items[m.items[j]].name);
            sets.append(items[m.items[j]].name + QStringLiteral(" = ?"));
            values.append(newValue(row, l, j));
            after.insert(items[m.items[j]].name.toUpper(), values.back());
            const int k = int(m.keyColumns.indexOf(j));
            if (k >= 0)
                key[k] = values.back();
        }
        if (sets.isEmpty())
            return;
        // Every stored change counts, so a client that read the row before it sees that it changed.
        if (m.flagColumn >= 0 && !changed.contains(m.flagColumn)) {
            sets.append(items[m.items[m.flagColumn]].name + QStringLiteral(" = ?"));
            values.append(
                *StoredValue(items[m.items[m.flagColumn]].column, RaisedFlag(row.original.value(m.flagColumn))));
        }
        const QString where = rowCondition(row, l, values, changed);
        const int count = run(row, l,
                              QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                                  .arg(p_.db_.Table(table(l)), sets.join(QLatin1String(", ")), where),
                              values, key);
        if (count != 1)
            refuseChanged(row, l, originalKey(row, l));
        const Table& written = level(l).shape.MainTable();
        auto before = [&](int c) { return originalValue(row, l, written.columns[c].name); };
        references_.ExpectReferenced(
            row.rowId, {table(l), key}, written,
            [&](int c) {
                const auto it = after.constFind(written.columns[c].name.toUpper());
                return it != after.constEnd() ? *it : before(c);
            },
            &changedNames);
        references_.ExpectUnreferenced(row.rowId, {table(l), originalKey(row, l)}, written, before, &changedNames);
    }

    void remove(const dataset::DeltaRow& row, std::size_t l)
    {
        const QVariantList key = originalKey(row, l);
        QVariantList values;
        const QString where = rowCondition(row, l, values);
        const int changed =
            run(row, l, QStringLiteral("DELETE FROM %1 WHERE %2").arg(p_.db_.Table(table(l)), where), values, key);
        if (changed != 1)
            refuseChanged(row, l, key);
        const Table& written = level(l).shape.MainTable();
        references_.ExpectUnreferenced(row.rowId, {table(l), key}, written,
                                       [&](int c) { return originalValue(row, l, written.columns[c].name); });
        // The rows under a removed row go with it, also those the client never fetched.
        for (std::size_t deeper = l + 1; deeper < p_.levels_.size(); ++deeper) {
            QStringList terms;
            for (qsizetype k = 0; k < key.size(); ++k)
                terms.append(level(deeper).key[k] + QStringLiteral(" = ?"));
            run(row, deeper,
                QStringLiteral("DELETE FROM %1 WHERE %2")
                    .arg(p_.db_.Table(table(deeper)), terms.join(QLatin1String(" AND "))),
                key, key);
        }
    }

    [[noreturn]] void refuseChanged(const dataset::DeltaRow& row, std::size_t l, const QVariantList& key) const
    {
        refuse(row, ChangedByOthers,
               QStringLiteral("资料（%1）已被其他用户修改或删除，请重新查询后再存档。").arg(keyText(l, key)), table(l));
    }

    void apply(const dataset::DeltaRow& row, std::size_t l, const std::optional<QVariantList>& ownerKey)
    {
        if (l >= p_.levels_.size())
            return;
        QVariantList key;
        std::optional<QVariantList> keyOfNested; // the key the nested rows take instead of the client's
        switch (row.status) {
        case dataset::UpdateStatus::Inserted: {
            const QString before = number_;
            insert(row, l, ownerKey, key);
            if (ownerKey || number_ != before)
                keyOfNested = key;
            break;
        }
        case dataset::UpdateStatus::Modified: update(row, l, key); break;
        case dataset::UpdateStatus::Unmodified: break;
        case dataset::UpdateStatus::Deleted:
            applyNested(row, l, std::nullopt);
            remove(row, l);
            return;
        }
        applyNested(row, l, keyOfNested);
    }

    void applyNested(const dataset::DeltaRow& row, std::size_t l, const std::optional<QVariantList>& ownerKey)
    {
        const int list = maps_[l].nestedList;
        if (list < 0 || std::size_t(list) >= row.nested.size())
            return;
        // Removals first, so a line deleted and added again under the same key does not collide.
        for (const dataset::DeltaRow& nested : row.nested[list])
            if (nested.status == dataset::UpdateStatus::Deleted)
                apply(nested, l + 1, ownerKey);
        try {
            for (const dataset::DeltaRow& nested : row.nested[list])
                if (nested.status != dataset::UpdateStatus::Deleted)
                    apply(nested, l + 1, ownerKey);
        } catch (const Refusal&) {
            flush(); // a queued row before this one that fails is the first failure
            throw;
        }
        flush();
    }

    SqlProvider& p_;
    std::vector<Mapping> maps_;
    QString number_;
    std::map<QString, std::unique_ptr<PreparedStatement>> statements_;
    std::vector<std::unique_ptr<PreparedStatement>> inserts_; // per level, kept apart from the map: one per line
    // New rows waiting to be inserted together: their level, and per row the row, its key and its values.
    struct Queued {
        std::size_t level = 0;
        std::vector<const dataset::DeltaRow*> rows;
        std::vector<QVariantList> keys;
        std::vector<QVariantList> values;
    };
    Queued queued_;
    ReferenceCheck references_;
};

dataset::ApplyResult SqlProvider::ApplyUpdates(const dataset::Delta& delta, int maxErrors)
{
    if (options_.readOnly)
        throw Exception(
            QStringLiteral("The rows of %1 are only read here").arg(levels_.front().shape.MainTable().name));
    Applier applier(*this, delta);
    return applier.Run(delta, maxErrors);
}

} // namespace qrv::appserver
