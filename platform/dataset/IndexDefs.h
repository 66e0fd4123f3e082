#pragma once

#include "platform/Export.h"
#include "platform/dataset/IndexDef.h"

#include <QList>

namespace qrv::dataset {

// The named indexes of a dataset; names compare without regard to case.
class QRV_EXPORT IndexDefs {
public:
    int Count() const { return int(items_.size()); }
    const IndexDef& At(int i) const { return items_[i]; }
    // Adds the definition, or replaces the one of the same name.
    IndexDef& Add(const IndexDef& def);
    IndexDef* Find(const QString& name);
    const IndexDef* Find(const QString& name) const;
    int IndexOf(const QString& name) const;
    bool Remove(const QString& name);
    void Clear() { items_.clear(); }

private:
    QList<IndexDef> items_;
};

} // namespace qrv::dataset
