/*
 * Builds the sort order behind a ClientDataSet's view and lets one dataset open on another's store
 * as a clone. `sortKeys` turns a named index definition, or the `IndexFieldNames` list when no
 * index is named, into sort keys. `rebuildOrder` sorts a copy of the table rows into `ordered_`,
 * which the view then shows. `changeOrder` sets new names and falls back to the old ones when
 * building fails.
 */
#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/GbText.h"

#include <algorithm>

namespace qrv::dataset {

// ---- order ----

std::vector<SortKey> ClientDataSet::sortKeys() const
{
    std::vector<SortKey> keys;
    QString fields;
    QStringList desc;
    QStringList caseIns;
    bool allDesc = false;
    bool allCaseIns = false;
    // A named index wins; otherwise the field name list is used.
    if (!indexName_.isEmpty()) {
        const IndexDef* def = indexDefs_.Find(indexName_);
        if (!def) {
            // An unknown index named `DEFAULT_ORDER` (any case) means table order; any other
            // unknown name throws.
            if (indexName_.compare(QLatin1String("DEFAULT_ORDER"), Qt::CaseInsensitive) == 0)
                return keys;
            throw DatabaseError(QStringLiteral("%1: Index '%2' not found").arg(objectName(), indexName_));
        }
        fields = def->Fields;
        desc = def->DescFields.split(u';', Qt::SkipEmptyParts);
        caseIns = def->CaseInsFields.split(u';', Qt::SkipEmptyParts);
        allDesc = def->Options.testFlag(IndexOption::Descending);
        allCaseIns = def->Options.testFlag(IndexOption::CaseInsensitive);
    } else {
        fields = indexFieldNames_;
    }
    // Trimmed, case-insensitive match against a `;`-separated list.
    const auto contains = [](const QStringList& list, const QString& name) {
        return std::any_of(list.begin(), list.end(),
                           [&](const QString& s) { return s.trimmed().compare(name, Qt::CaseInsensitive) == 0; });
    };
    for (const QString& raw : fields.split(u';', Qt::SkipEmptyParts)) {
        const QString name = raw.trimmed();
        const int c = schema_->IndexOf(name);
        const Field* f = FindField(name);
        // Throws for a name with no schema column or one whose field is not a data field. Nested
        // columns throw next.
        if (c < 0 || (f && f->FieldKind() != FieldKind::Data))
            throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
        const Column& col = schema_->columns[size_t(c)];
        if (col.storage == StorageKind::Nested)
            throw DatabaseError(QStringLiteral("%1: Field '%2' cannot be indexed").arg(objectName(), name));
        SortKey key;
        key.column = c;
        key.storage = col.storage;
        // With Fields "Name;Age" and DescFields "age", Age sorts descending and Name ascending.
        key.descending = allDesc || contains(desc, name);
        key.caseInsensitive = allCaseIns || contains(caseIns, name);
        keys.push_back(key);
    }
    return keys;
}

void ClientDataSet::rebuildOrder()
{
    // Cleared first, so no keys means no order and the view falls back to the table rows.
    order_.reset();
    ordered_.clear();
    if (!schema_)
        return;
    std::vector<SortKey> keys = sortKeys();
    if (keys.empty())
        return;
    order_ = std::make_unique<RowOrder>(*schema_, std::move(keys));
    if (table_) {
        // The copy is sorted; the table's own row order is untouched.
        ordered_ = table_->rows;
        order_->Sort(ordered_);
    }
}

void ClientDataSet::SetIndexFieldNames(const QString& names)
{
    changeOrder(names, QString());
}

void ClientDataSet::SetIndexName(const QString& name)
{
    changeOrder(QString(), name);
}

// An order that cannot be built (an unknown or calculated field) leaves the previous one in place.
void ClientDataSet::changeOrder(const QString& fieldNames, const QString& indexName)
{
    const QString oldNames = indexFieldNames_;
    const QString oldIndex = indexName_;
    indexFieldNames_ = fieldNames;
    indexName_ = indexName;
    // While closed the names are only stored, and nothing is checked.
    if (!Active())
        return;
    try {
        rebuildOrder();
    } catch (...) {
        indexFieldNames_ = oldNames;
        indexName_ = oldIndex;
        // The previous order is rebuilt before the error goes on.
        rebuildOrder();
        throw;
    }
    syncPos();
    dataEvent(DataEvent::DataSetChange);
}

// Only stores the definition; an active order is not rebuilt.
void ClientDataSet::AddIndex(const QString& name, const QString& fields, IndexOptions options,
                             const QString& descFields, const QString& caseInsFields)
{
    IndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.Options = options;
    def.DescFields = descFields;
    def.CaseInsFields = caseInsFields;
    indexDefs_.Add(def);
}

void ClientDataSet::DeleteIndex(const QString& name)
{
    // Deleting the index in use first clears both order settings, so the view returns to table
    // order.
    if (indexName_.compare(name, Qt::CaseInsensitive) == 0)
        SetIndexName(QString());
    indexDefs_.Remove(name);
}

// ---- clones ----

void ClientDataSet::CloneCursor(ClientDataSet* source, bool reset, bool keepSettings)
{
    // Throws for a missing or closed source, or when cloning itself.
    if (!source || !source->Active())
        throw DatabaseError(QStringLiteral("%1: Cannot clone an inactive dataset").arg(objectName()));
    if (source == this)
        throw DatabaseError(QStringLiteral("%1: A dataset cannot clone itself").arg(objectName()));
    Close();
    // `keepSettings` keeps this dataset's own order settings and `reset` clears them. Otherwise
    // the source's order, index definitions and read-only flag are taken.
    if (!keepSettings) {
        if (reset) {
            indexFieldNames_.clear();
            indexName_.clear();
        } else {
            indexFieldNames_ = source->indexFieldNames_;
            indexName_ = source->indexName_;
            indexDefs_ = source->indexDefs_;
            readOnly_ = source->readOnly_;
        }
    }
    SetDataSetField(source->dataSetField_);
    isClone_ = true;
    if (BeforeOpen)
        BeforeOpen(*this);
    try {
        // The clone works on the source's store, schema and table rather than loading its own.
        store_ = source->store_;
        schema_ = source->schema_;
        nestedIndex_ = source->nestedIndex_;
        table_ = source->table_;
        bindFields();
        attachStore();
        rebuildOrder();
    } catch (...) {
        // Any failure while binding undoes the half-done open before rethrowing.
        abandonOpen();
        throw;
    }
    // Starts on the source's current row, or on none when the source is inserting.
    finishOpen(source->state_ == DataSetState::Insert ? nullptr : source->current_);
    if (AfterOpen)
        AfterOpen(*this);
    if (!IsEmpty() && AfterScroll)
        AfterScroll(*this);
}

} // namespace qrv::dataset
