/*
 * Implements the dataset's life cycle, field binding and field access. Opening runs openCursor:
 * rows come either from the master's store (nested) or from a provider's first packet, then fields
 * are bound to the schema, the Observer is attached for store changes and the order is rebuilt.
 * Any failure is rolled back by abandonOpen; only a full success reaches finishOpen, which places
 * the cursor and tells the controls. Field reads go through readTarget, which picks the edit
 * buffer, the current row or a redirected row, and calculated values are cached per record and
 * generation. Every notification to the data sources passes through dataEvent, which
 * DisableControls can mute.
 */
#include "platform/dataset/ClientDataSet.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldFactory.h"
#include "platform/dataset/PacketLoader.h"
#include "platform/dataset/Provider.h"
#include "platform/dataset/StoreObserver.h"

namespace qrv::dataset {

// Forwards each store notification to the dataset's handler of the same purpose; the dataset owns
// it through observer_ and attaches it only while open.
class ClientDataSet::Observer : public StoreObserver {
public:
    explicit Observer(ClientDataSet& ds) : ds_(ds) {}
    void RowInserted(RowTable& table, Row* row) override { ds_.onRowInserted(table, row); }
    void RowRemoved(RowTable& table, Row* row, std::size_t index) override { ds_.onRowRemoved(table, row, index); }
    void RowChanged(RowTable& table, Row* row) override { ds_.onRowChanged(table, row); }
    void RowsAppended(RowTable& table) override { ds_.onRowsAppended(table); }
    void StoreReset() override { ds_.onStoreReset(); }

private:
    ClientDataSet& ds_;
};

ClientDataSet::ClientDataSet(QObject* parent) : QObject(parent), observer_(std::make_unique<Observer>(*this)) {}

void ClientDataSet::attachStore()
{
    if (store_)
        store_->Attach(observer_.get());
}

void ClientDataSet::detachStore()
{
    if (store_)
        store_->Detach(observer_.get());
}

ClientDataSet::~ClientDataSet()
{
    // Nested datasets are closed without their events, as the dataset is going away.
    try {
        if (Active())
            closeCursor(false);
    } catch (...) {
        // A destructor must not throw; the rows go with the dataset anyway.
    }
    // Iterated over a copy so the loop is unaffected if a source leaves the list while being told.
    const QList<DataSource*> sources = dataSources_;
    for (DataSource* s : sources)
        s->datasetDestroyed();
    if (dataSetField_)
        dataSetField_->nested_.removeAll(QPointer<ClientDataSet>(this));
    // Remaining fields are cut loose so they no longer point back at a destroyed dataset.
    const QList<Field*> fields = fields_;
    for (Field* f : fields)
        f->dataSet_ = nullptr;
    fields_.clear();
    fieldsByName_.Clear();
}

void ClientDataSet::SetRemoteServer(dataset::RemoteServer* server)
{
    // Only an actual change is refused on an open dataset; setting the same server again passes.
    if (Active() && server != remoteServer_)
        throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on an open dataset").arg(objectName()));
    remoteServer_ = server;
}

void ClientDataSet::SetProviderName(const QString& name)
{
    if (Active() && name != providerName_)
        throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on an open dataset").arg(objectName()));
    providerName_ = name;
}

void ClientDataSet::SetDataSetField(dataset::DataSetField* field)
{
    if (field == dataSetField_)
        return;
    if (Active())
        throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on an open dataset").arg(objectName()));
    // A field of this very dataset would make it its own master.
    if (field && field->DataSet() == this)
        throw DatabaseError(QStringLiteral("%1: A dataset cannot be nested in itself").arg(objectName()));
    // The registration moves from the old field's nested list to the new one's.
    if (dataSetField_)
        dataSetField_->nested_.removeAll(QPointer<ClientDataSet>(this));
    dataSetField_ = field;
    if (field)
        field->nested_.append(QPointer<ClientDataSet>(this));
}

// Called when a master field goes away; a call for any other field is ignored. The dataset closes
// without events, then forgets the field.
void ClientDataSet::masterFieldDestroyed(dataset::DataSetField* field)
{
    if (dataSetField_ != field)
        return;
    if (Active())
        closeCursor(false);
    dataSetField_ = nullptr;
}

void ClientDataSet::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

ClientDataSet* ClientDataSet::master() const
{
    return dataSetField_ ? dataSetField_->DataSet() : nullptr;
}

// Climbs the master links to the top, e.g. a detail of a detail of cdsMain answers cdsMain.
ClientDataSet* ClientDataSet::rootDataSet()
{
    ClientDataSet* ds = this;
    while (ClientDataSet* m = ds->master())
        ds = m;
    return ds;
}

// Only nested datasets that are open are listed, so closing cascades only to those.
QList<ClientDataSet*> ClientDataSet::nestedDataSets() const
{
    QList<ClientDataSet*> list;
    // The type first: a cast of every field on every edit shows in the cost of typing a line.
    for (Field* f : fields_)
        if (auto* dsf = f->DataType() == FieldType::DataSet ? qobject_cast<dataset::DataSetField*>(f) : nullptr)
            for (ClientDataSet* n : dsf->NestedDataSets())
                if (n->Active())
                    list.append(n);
    return list;
}

void ClientDataSet::checkActive() const
{
    if (!Active())
        throw DatabaseError(QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(objectName()));
}

Provider* ClientDataSet::provider() const
{
    // The provider that filled an open store wins, so a dataset sharing that store uses it as
    // well.
    if (store_ && store_->provider)
        return store_->provider;
    if (remoteServer_ && !providerName_.isEmpty())
        return remoteServer_->FindProvider(providerName_);
    return nullptr;
}

Provider* ClientDataSet::requireProvider() const
{
    Provider* p = provider();
    if (!p)
        throw DatabaseError(QStringLiteral("%1: Missing data provider or data packet").arg(objectName()));
    return p;
}

// ---- opening and closing ----

void ClientDataSet::Open()
{
    if (Active())
        return;
    if (BeforeOpen)
        BeforeOpen(*this);
    openCursor();
    if (AfterOpen)
        AfterOpen(*this);
    if (!IsEmpty() && AfterScroll)
        AfterScroll(*this);
}

// Undoes a half-done open so that the dataset is closed again, as it was.
void ClientDataSet::abandonOpen()
{
    if (store_)
        detachStore();
    unbindFields();
    store_.reset();
    schema_.reset();
    table_ = nullptr;
    order_.reset();
    ordered_.clear();
    current_ = nullptr;
}

// The steps run in order: the source of rows, the fields bound to its schema, the store observer,
// then the row order.
void ClientDataSet::openCursor()
{
    try {
        if (dataSetField_)
            openNested();
        else
            openFromProvider();
        bindFields();
        attachStore();
        rebuildOrder();
    } catch (...) {
        abandonOpen();
        throw;
    }
    // Runs outside the try, so a throw from a data source's event does not roll back an open that
    // succeeded.
    finishOpen(nullptr);
}

void ClientDataSet::openFromProvider()
{
    Provider* p = requireProvider();
    RecordsRequest request;
    // reset and metadata ask for the data from the start together with the field descriptions;
    // count is PacketRecords, so -1 asks for every row.
    request.count = packetRecords_;
    request.reset = true;
    request.metadata = true;
    const Packet packet = p->GetRecords(request);
    const QString source = QStringLiteral("provider \"%1\"").arg(providerName_);
    // Without fields there is no schema to build, so the packet is refused before any store
    // exists.
    if (packet.fields.empty())
        throw DatabaseError(QStringLiteral("Malformed data packet from %1: it describes no fields").arg(source));
    auto schema = Schema::FromFields(packet.fields);
    auto store = std::make_shared<DataStore>(schema);
    // The rows are loaded before schema_ and store_ are assigned, so a failed load leaves the
    // dataset as it was.
    PacketLoader::AppendPacket(*store, store->Root(), packet, source);
    store->provider = p;
    store->moreRows = packet.more;
    schema_ = schema;
    store_ = store;
    table_ = &store_->Root();
}

void ClientDataSet::openNested()
{
    ClientDataSet* m = master();
    if (!m)
        throw DatabaseError(QStringLiteral("%1: The dataset field has no dataset").arg(objectName()));
    if (!m->Active())
        m->Open();
    const int column = dataSetField_->column_;
    // column_ is -1 for a field bound to no column; a column of another storage holds no nested
    // rows.
    if (column < 0 || m->schema_->columns[size_t(column)].storage != StorageKind::Nested)
        throw DatabaseError(
            QStringLiteral("%1: Field '%2' holds no nested rows").arg(objectName(), dataSetField_->FieldName()));
    const Column& col = m->schema_->columns[size_t(column)];
    schema_ = col.nested;
    nestedIndex_ = col.nestedIndex;
    // Shares the master's store, so both see the same rows and the same changes.
    store_ = m->store_;
    table_ = m->nestedTableFor(nestedIndex_);
}

void ClientDataSet::finishOpen(Row* start)
{
    const auto& v = view();
    // start, when given, becomes current; otherwise the first row of the view, or none when the
    // view is empty.
    current_ = start ? start : (v.empty() ? nullptr : v.front());
    // Cleared so that syncPos recomputes the position from current_.
    pos_ = -1;
    syncPos();
    bof_ = true;
    eof_ = v.empty();
    modified_ = false;
    // Bumped so calculated values cached from before are recomputed.
    generation_++;
    setState(DataSetState::Browse);
    dataEvent(DataEvent::DataSetChange);
}

void ClientDataSet::CreateDataSet()
{
    // An open dataset closes first, with its events.
    if (Active())
        Close();
    if (dataSetField_)
        throw DatabaseError(QStringLiteral("%1: A nested dataset is created with its master").arg(objectName()));
    // Describes the declared data fields, recursing into each DataSetField's nested dataset for
    // the columns of its rows; calculated and lookup fields give no column.
    std::function<std::vector<FieldDesc>(const ClientDataSet*)> describe = [&](const ClientDataSet* ds) {
        std::vector<FieldDesc> descs;
        for (Field* f : ds->fields_) {
            if (f->FieldKind() != FieldKind::Data)
                continue;
            FieldDesc d;
            d.name = f->FieldName();
            d.type = f->DataType();
            d.size = f->Size();
            d.required = f->Required();
            if (auto* dsf = qobject_cast<dataset::DataSetField*>(f))
                if (ClientDataSet* n = dsf->NestedDataSet())
                    d.fields = describe(n);
            descs.push_back(std::move(d));
        }
        return descs;
    };
    const std::vector<FieldDesc> descs = describe(this);
    if (descs.empty())
        throw DatabaseError(QStringLiteral("%1: Cannot create a dataset without fields").arg(objectName()));
    // BeforeOpen runs only once the fields are known to describe a schema; unlike Open, no
    // AfterScroll follows.
    if (BeforeOpen)
        BeforeOpen(*this);
    try {
        schema_ = Schema::FromFields(descs);
        store_ = std::make_shared<DataStore>(schema_);
        table_ = &store_->Root();
        bindFields();
        attachStore();
        rebuildOrder();
    } catch (...) {
        abandonOpen();
        throw;
    }
    finishOpen(nullptr);
    if (AfterOpen)
        AfterOpen(*this);
}

void ClientDataSet::Close()
{
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(*this);
    closeCursor();
    if (AfterClose)
        AfterClose(*this);
}

void ClientDataSet::closeCursor(bool events)
{
    // Nested datasets close first, with their events unless events is false.
    for (ClientDataSet* n : nestedDataSets()) {
        if (events)
            n->Close();
        else
            n->closeCursor(false);
    }
    // A pending edit is thrown away, never posted.
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        discardEdit();
    if (store_)
        detachStore();
    // Set directly, so the single UpdateState at the end is the only notification; fields read as
    // Null from here on.
    state_ = DataSetState::Inactive;
    unbindFields();
    store_.reset();
    schema_.reset();
    table_ = nullptr;
    order_.reset();
    ordered_.clear();
    current_ = nullptr;
    pos_ = -1;
    bof_ = eof_ = true;
    calcKey_ = nullptr;
    calcValues_.clear();
    // An EnableControls after a reopen then compares with Inactive: it sends UpdateState but no
    // DataSetChange.
    disableState_ = DataSetState::Inactive;
    dataEvent(DataEvent::UpdateState);
}

// ---- fields ----

void ClientDataSet::addField(Field* field)
{
    // A field added twice is connected once, yet the name index is still dropped and a layout
    // change reported.
    if (!fields_.contains(field)) {
        fields_.append(field);
        // A rename of any field drops the index; FindField rebuilds it on the next lookup.
        connect(field, &QObject::objectNameChanged, this, [this] { fieldsByName_.Clear(); });
    }
    fieldsByName_.Clear();
    fieldLayoutChanged();
}

void ClientDataSet::removeField(Field* field)
{
    fields_.removeAll(field);
    disconnect(field, &QObject::objectNameChanged, this, nullptr);
    fieldsByName_.Clear();
    fieldLayoutChanged();
}

void ClientDataSet::moveField(Field* field, int index)
{
    const int from = int(fields_.indexOf(field));
    if (from < 0)
        return;
    // The target is clamped to the list, e.g. index 10 among 4 fields moves the field to 3.
    index = qBound(0, index, int(fields_.size()) - 1);
    fields_.move(from, index);
    fieldsByName_.Clear();
    fieldLayoutChanged();
}

void ClientDataSet::fieldLayoutChanged()
{
    if (Active())
        dataEvent(DataEvent::LayoutChange);
}

Field* ClientDataSet::FindField(const QString& name) const
{
    // Built lazily, as adds, removals, moves and renames only clear it.
    if (!fieldsByName_.Built())
        fieldsByName_.Rebuild(fields_);
    return fieldsByName_.Find(name);
}

Field* ClientDataSet::FieldByName(const QString& name) const
{
    Field* f = FindField(name);
    if (!f)
        throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return f;
}

QVariant ClientDataSet::FieldValue(const QString& name) const
{
    return FieldByName(name)->AsVariant();
}

void ClientDataSet::SetFieldValue(const QString& name, const QVariant& value)
{
    FieldByName(name)->SetAsVariant(value);
}

Field* ClientDataSet::FindFieldComponent(const QObject* owner, const QString& componentName)
{
    if (!owner)
        return nullptr;
    // The dataset name is matched as a prefix without case and the rest looked up as a field:
    // "cdsMainTC005" tries field "TC005" of cdsMain. A dataset whose field lookup fails is passed
    // over and the search goes on.
    for (ClientDataSet* ds : owner->findChildren<ClientDataSet*>()) {
        const QString name = ds->objectName();
        if (name.isEmpty() || !componentName.startsWith(name, Qt::CaseInsensitive))
            continue;
        if (Field* f = ds->FindField(componentName.mid(name.size())))
            return f;
    }
    return nullptr;
}

void ClientDataSet::bindFields()
{
    // One declared (not dynamic) field is enough to keep the schema's other columns without a
    // field.
    bool persistent = false;
    for (Field* f : fields_)
        if (!f->dynamic_)
            persistent = true;
    if (!persistent) {
        // With no declared fields, one dynamic field is created per top-level column of the
        // schema.
        for (const Column& c : schema_->columns) {
            Field* f = FieldFactory::Create(c.type, this);
            f->dynamic_ = true;
            f->setObjectName(c.name);
            f->size_ = c.size;
            f->SetRequired(c.required);
        }
    }
    calcCount_ = 0;
    for (Field* f : fields_) {
        f->column_ = -1;
        f->calcSlot_ = -1;
        switch (f->FieldKind()) {
        case FieldKind::Data: {
            // A data field must name a column of the same storage, or the open fails; abandonOpen
            // then resets every field's binding.
            const int c = schema_->IndexOf(f->FieldName());
            if (c < 0)
                throw DatabaseError(QStringLiteral("%1: Field '%2' not found").arg(objectName(), f->FieldName()));
            const Column& col = schema_->columns[size_t(c)];
            if (f->Storage() != col.storage)
                throw DatabaseError(
                    QStringLiteral("%1: Type mismatch for field '%2', expecting: %3 actual: %4")
                        .arg(objectName(), f->FieldName(), FieldTypeName(f->DataType()), FieldTypeName(col.type)));
            f->column_ = c;
            break;
        }
        case FieldKind::Calculated:
        // Calculated fields get consecutive slots in calcValues_; lookup fields bind to nothing.
        case FieldKind::InternalCalc: f->calcSlot_ = calcCount_++; break;
        case FieldKind::Lookup: break;
        }
    }
}

void ClientDataSet::unbindFields()
{
    // A copy, as dynamic fields are removed from fields_ and deleted as the loop goes; declared
    // fields only lose their column and slot.
    const QList<Field*> fields = fields_;
    for (Field* f : fields) {
        f->column_ = -1;
        f->calcSlot_ = -1;
        if (f->dynamic_) {
            fields_.removeAll(f);
            fieldsByName_.Clear();
            f->dataSet_ = nullptr;
            delete f;
        }
    }
}

ClientDataSet::ReadTarget ClientDataSet::readTarget() const
{
    // An override, set while OnCalcFields runs, redirects every read to its row; otherwise Edit
    // and Insert read the edit buffer and other states the current row.
    if (readOverride_)
        return *readOverride_;
    ReadTarget t;
    t.edit = state_ == DataSetState::Edit || state_ == DataSetState::Insert;
    t.row = current_;
    return t;
}

QVariant ClientDataSet::fieldValue(const Field& field) const
{
    if (!Active())
        return VarNull();
    const ReadTarget target = readTarget();
    switch (field.FieldKind()) {
    case FieldKind::Data:
        if (field.column_ < 0)
            return VarNull();
        // A buffer shorter than the column answers Null.
        if (target.edit)
            return editValues_.value(field.column_, VarNull());
        return target.row ? RowCodec::Decode(*schema_, target.row->Values(), field.column_) : VarNull();
    case FieldKind::Calculated:
    case FieldKind::InternalCalc: return calcValue(field, target);
    case FieldKind::Lookup: return lookupValue(field);
    }
    return VarNull();
}

QVariant ClientDataSet::fieldOldValue(const Field& field) const
{
    if (!Active() || field.column_ < 0 || field.FieldKind() != FieldKind::Data)
        return VarNull();
    const ReadTarget target = readTarget();
    // Null when the row keeps no original or when the current record is one being inserted, unless
    // reads are redirected.
    if (!target.row || !target.row->original || (target.edit && state_ == DataSetState::Insert && !readOverride_))
        return VarNull();
    return RowCodec::Decode(*schema_, target.row->original.data(), field.column_);
}

QVariant ClientDataSet::calcValue(const Field& field, const ReadTarget& target) const
{
    if (field.calcSlot_ < 0)
        return VarNull();
    // Inside the calculation the slots are answered as they stand, so a calculated field read
    // there does not start another run.
    if (calculating_ || state_ == DataSetState::CalcFields)
        return calcValues_.value(field.calcSlot_, VarNull());
    // The cache key is the address of the edit buffer while editing, else of the row; a different
    // key or a newer generation reruns OnCalcFields. E.g. two calculated fields read from one row
    // run it once.
    const void* key = target.edit ? static_cast<const void*>(&editValues_) : static_cast<const void*>(target.row);
    if (!key)
        return VarNull();
    if (key != calcKey_ || calcGeneration_ != generation_)
        runCalcFields(target);
    return calcValues_.value(field.calcSlot_, VarNull());
}

void ClientDataSet::runCalcFields(const ReadTarget& target) const
{
    auto* self = const_cast<ClientDataSet*>(this);
    calcValues_.clear();
    for (int i = 0; i < calcCount_; ++i)
        calcValues_.append(VarNull());
    // Stamped before the handler check, so with no handler the all-Null slots are cached too.
    calcKey_ = target.edit ? static_cast<const void*>(&editValues_) : static_cast<const void*>(target.row);
    calcGeneration_ = generation_;
    if (!OnCalcFields)
        return;
    // Puts back the state, the override and the flag even when the handler throws.
    struct Restore {
        ClientDataSet* ds;
        DataSetState state;
        std::optional<ReadTarget> override;
        ~Restore()
        {
            ds->state_ = state;
            ds->readOverride_ = override;
            ds->calculating_ = false;
        }
    } restore{self, state_, readOverride_};
    self->readOverride_ = target;
    self->calculating_ = true;
    // Set directly, not through setState, so the controls hear no state change for the
    // calculation.
    self->state_ = DataSetState::CalcFields;
    self->OnCalcFields(*self);
}

QVariant ClientDataSet::lookupValue(const Field& field) const
{
    ClientDataSet* lookup = field.LookupDataSet();
    if (!lookup || !lookup->Active() || field.KeyFields().isEmpty())
        return VarNull();
    // The ";"-separated key fields are trimmed and read from this record; one key goes alone,
    // several as a list, e.g. "A;B" passes [A, B]. A key name with no field raises.
    QVariantList keys;
    for (const QString& name : field.KeyFields().split(u';', Qt::SkipEmptyParts))
        keys.append(FieldByName(name.trimmed())->AsVariant());
    return lookup->Lookup(field.LookupKeyFields(), keys.size() == 1 ? keys.first() : QVariant(keys),
                          field.LookupResultField());
}

// Writing a lookup field writes its key fields: the value is searched in the lookup dataset's
// result field and the key(s) found there go into the key fields in order. An empty or Null value
// sets every key field to Null.
void ClientDataSet::assignLookup(Field& field, const QVariant& value)
{
    ClientDataSet* lookup = field.LookupDataSet();
    const QStringList keyNames = field.KeyFields().split(u';', Qt::SkipEmptyParts);
    if (!lookup || keyNames.isEmpty())
        throw DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.DisplayName()));
    QVariantList keys;
    if (!VarIsEmptyOrNull(value)) {
        const QVariant found = lookup->Lookup(field.LookupResultField(), value, field.LookupKeyFields());
        if (VarIsNull(found))
            throw DatabaseError(
                QStringLiteral("'%1' is not a valid value for field '%2'").arg(VarToStr(value), field.DisplayName()));
        // With several key fields the found value is read as a list, one per key; missing entries
        // become Null below.
        keys = keyNames.size() == 1 ? QVariantList{found} : found.toList();
    }
    for (int i = 0; i < keyNames.size(); ++i)
        FieldByName(keyNames[i].trimmed())->SetAsVariant(keys.value(i, VarNull()));
}

void ClientDataSet::checkFieldWritable(const Field& field) const
{
    checkActive();
    const bool calculated = field.FieldKind() == FieldKind::Calculated || field.FieldKind() == FieldKind::InternalCalc;
    // During the calculation only calculated fields take values, and outside it they never do.
    if (state_ == DataSetState::CalcFields) {
        if (!calculated)
            throw DatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
        return;
    }
    if (calculated)
        throw DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.DisplayName()));
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        throw DatabaseError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName()));
    // Writes are refused while reads are redirected to another row.
    if (readOverride_)
        throw DatabaseError(QStringLiteral("%1: Only the current record can be modified").arg(objectName()));
    if (field.ReadOnly())
        throw DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.DisplayName()));
    if (field.DataType() == FieldType::DataSet)
        throw DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(field.DisplayName()));
}

void ClientDataSet::setFieldValue(Field& field, const QVariant& stored)
{
    // During the calculation the value only fills the slot: no modified flag, no OnChange, no
    // event.
    if (state_ == DataSetState::CalcFields) {
        if (field.calcSlot_ >= 0 && field.calcSlot_ < calcValues_.size())
            calcValues_[field.calcSlot_] = stored;
        return;
    }
    // An unbound or out-of-range column writes nothing, yet the record is still marked modified.
    if (field.column_ >= 0 && field.column_ < editValues_.size())
        editValues_[field.column_] = stored;
    modified_ = true;
    // Calculated fields follow every change only when asked to; otherwise they wait for the post.
    if (autoCalcFields_)
        generation_++;
    if (field.OnChange)
        field.OnChange(field);
    dataEvent(DataEvent::FieldChange, &field);
}

void ClientDataSet::focusControl(Field& field)
{
    dataEvent(DataEvent::FocusControl, &field);
}

// ---- data sources and controls ----

void ClientDataSet::addDataSource(DataSource* source)
{
    if (!dataSources_.contains(source))
        dataSources_.append(source);
}

void ClientDataSet::removeDataSource(DataSource* source)
{
    dataSources_.removeAll(source);
}

void ClientDataSet::dataEvent(DataEvent event, Field* field, int info)
{
    // While controls are disabled every event is dropped; the last EnableControls sends the
    // catch-up.
    if (disableCount_ > 0)
        return;
    // A const copy, as a source may leave while it is told: looping over a temporary copy would detach it,
    // an allocation per event.
    const QList<DataSource*> sources = dataSources_;
    for (DataSource* s : sources)
        s->dataEvent(event, field, info);
}

void ClientDataSet::setState(DataSetState state)
{
    // Only an actual change notifies the controls.
    if (state_ == state)
        return;
    state_ = state;
    dataEvent(DataEvent::UpdateState);
}

void ClientDataSet::DisableControls()
{
    // The state at the outermost disable is remembered so the last EnableControls can tell whether
    // it changed.
    if (disableCount_++ == 0)
        disableState_ = state_;
}

void ClientDataSet::EnableControls()
{
    // Unbalanced calls are ignored.
    if (disableCount_ == 0)
        return;
    if (--disableCount_ > 0)
        return;
    // E.g. Browse at disable and Edit now sends UpdateState, then DataSetChange as the dataset was
    // open both times.
    if (disableState_ != state_)
        dataEvent(DataEvent::UpdateState);
    if (disableState_ != DataSetState::Inactive && state_ != DataSetState::Inactive)
        dataEvent(DataEvent::DataSetChange);
}

} // namespace qrv::dataset
