#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QString>

#include <memory>

namespace qrv::dataset::test {

// Declares a field of class F on the dataset, as a data module does.
template <class F> F* Declare(ClientDataSet& ds, const QString& name, int size = 0)
{
    auto* f = new F(&ds);
    f->SetFieldName(name);
    if (size > 0)
        f->SetSize(size);
    return f;
}

} // namespace qrv::dataset::test
