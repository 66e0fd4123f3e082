/*
 * Turns a DataStore's pending changes into a delta by walking its row tables from the root and
 * recursing into the nested tables of every row it emits. A shared path vector holds the
 * nested-column indexes of the current level and is pushed and popped around each recursion. Each
 * Sent entry is recorded after the row's children, so children come first.
 */
#include "platform/dataset/DeltaBuilder.h"

namespace qrv::dataset {

namespace {

struct Builder {
    DataStore& store;
    std::vector<DeltaBuilder::Sent>* sent;

    std::vector<DeltaRow> table(const RowTable& t, std::vector<int>& path)
    {
        std::vector<DeltaRow> out;
        for (const Row* r : t.deleted)
            if (!r->IsInserted())
                add(t, r, path, out);
        for (const Row* r : t.rows)
            if (store.HasPendingChanges(r))
                add(t, r, path, out);
        return out;
    }

    void add(const RowTable& t, const Row* r, std::vector<int>& path, std::vector<DeltaRow>& out)
    {
        const Schema& schema = *t.schema;
        DeltaRow d;
        d.rowId = r->id;
        d.status = r->Status();
        if (r->original)
            d.original = RowCodec::DecodeAll(schema, r->original.data());
        if (d.status == UpdateStatus::Inserted || d.status == UpdateStatus::Modified)
            d.values = RowCodec::DecodeAll(schema, r->Values());
        const std::size_t n = schema.nestedColumns.size();
        for (std::size_t k = 0; k < n; ++k) {
            path.push_back(int(k));
            // Every nested column gets a list, empty when the row holds no nested tables, so
            // positions line up with schema.nestedColumns.
            d.nested.push_back(r->nested ? table(r->nested[k], path) : std::vector<DeltaRow>());
            path.pop_back();
        }
        if (sent)
            sent->push_back(DeltaBuilder::Sent{r->id, d.status, path});
        out.push_back(std::move(d));
    }
};

} // namespace

Delta DeltaBuilder::Build(DataStore& store, std::vector<Sent>* sent)
{
    Delta delta;
    delta.fields = store.SchemaPtr()->ToFields();
    std::vector<int> path;
    Builder b{store, sent};
    delta.rows = b.table(store.Root(), path);
    return delta;
}

} // namespace qrv::dataset
