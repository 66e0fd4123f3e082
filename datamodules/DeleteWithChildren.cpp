#include "datamodules/KnlBase.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DisabledControls.h"

#include <QPointer>

#include <iterator>
#include <utility>

namespace qrv {

namespace {

using dataset::ClientDataSet;
using dataset::DataSetEvents;

// Takes the delete and scroll handlers off a dataset and puts them back on every path out of the scope, so that
// a form's per-record reactions do not run once for every nested row being removed.
class DetachedEvents {
public:
    DetachedEvents(ClientDataSet& dataSet, bool detach) : dataSet_(detach ? &dataSet : nullptr)
    {
        if (!dataSet_)
            return;
        for (std::size_t i = 0; i < kCount; ++i)
            saved_[i] = std::exchange(dataSet.*kMembers[i], nullptr);
    }
    ~DetachedEvents()
    {
        if (!dataSet_)
            return;
        for (std::size_t i = 0; i < kCount; ++i)
            (*dataSet_).*kMembers[i] = std::move(saved_[i]);
    }
    DetachedEvents(const DetachedEvents&) = delete;
    DetachedEvents& operator=(const DetachedEvents&) = delete;

private:
    using Member = DataSetEvents::Handler DataSetEvents::*;
    static constexpr Member kMembers[] = {&DataSetEvents::AfterDelete, &DataSetEvents::AfterScroll,
                                          &DataSetEvents::BeforeDelete, &DataSetEvents::BeforeScroll};
    static constexpr std::size_t kCount = std::size(kMembers);

    QPointer<ClientDataSet> dataSet_;
    DataSetEvents::Handler saved_[kCount];
};

void deleteRecord(ClientDataSet& dataSet, bool detachEvents)
{
    for (dataset::Field* field : dataSet.Fields()) {
        auto* nestedField = qobject_cast<dataset::DataSetField*>(field);
        if (!nestedField)
            continue;
        // Rows nobody shows go with their record; only a dataset showing them has to be emptied first.
        ClientDataSet* nested = nestedField->NestedDataSet();
        if (nested && nested->Active())
            DeleteWithChildren(*nested, true, detachEvents);
    }
    dataSet.Delete();
}

} // namespace

bool DeleteWithChildren(ClientDataSet& dataSet, bool allRecords, bool detachEvents)
{
    DetachedEvents detached(dataSet, detachEvents);
    if (dataSet.DataSetField() && allRecords) {
        dataset::DisabledControls quiet(dataSet);
        dataSet.Last();
        while (!dataSet.IsEmpty()) {
            deleteRecord(dataSet, detachEvents);
            dataSet.Last();
        }
    } else {
        deleteRecord(dataSet, detachEvents);
    }
    return true;
}

} // namespace qrv
