#pragma once

#include "platform/dataset/ClientDataSet.h"

namespace qrv {

// Keeps a dataset's edit, insert, open, post and scroll handlers away for a scope in which the program itself
// moves through and posts records, and gives them back on every path out of it:
//   DataSetEventsDetached detached(*cdsBody1);
class DataSetEventsDetached {
public:
    explicit DataSetEventsDetached(dataset::ClientDataSet& dataSet) : dataSet_(dataSet), saved_(dataSet)
    {
        for (auto member : kMembers)
            dataSet.*member = nullptr;
    }
    ~DataSetEventsDetached()
    {
        for (auto member : kMembers)
            dataSet_.*member = saved_.*member;
    }
    DataSetEventsDetached(const DataSetEventsDetached&) = delete;
    DataSetEventsDetached& operator=(const DataSetEventsDetached&) = delete;

private:
    using Member = dataset::DataSetEvents::Handler dataset::DataSetEvents::*;
    static constexpr Member kMembers[] = {
        &dataset::DataSetEvents::BeforeEdit,   &dataset::DataSetEvents::AfterEdit,
        &dataset::DataSetEvents::BeforeInsert, &dataset::DataSetEvents::AfterInsert,
        &dataset::DataSetEvents::BeforeOpen,   &dataset::DataSetEvents::AfterOpen,
        &dataset::DataSetEvents::BeforePost,   &dataset::DataSetEvents::AfterPost,
        &dataset::DataSetEvents::BeforeScroll, &dataset::DataSetEvents::AfterScroll,
    };
    dataset::ClientDataSet& dataSet_;
    dataset::DataSetEvents saved_;
};

} // namespace qrv
