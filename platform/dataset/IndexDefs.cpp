/*
 * Keeps named index definitions in a list, in the order they were first added. Every lookup goes
 * through IndexOf, a linear scan that compares names without regard to case.
 */
#include "platform/dataset/IndexDefs.h"

namespace qrv::dataset {

IndexDef& IndexDefs::Add(const IndexDef& def)
{
    // Adding "byName" when "BYNAME" exists overwrites that entry in place and keeps its position,
    // so names stay unique.
    const int i = IndexOf(def.Name);
    if (i >= 0) {
        items_[i] = def;
        return items_[i];
    }
    items_.append(def);
    return items_.last();
}

int IndexDefs::IndexOf(const QString& name) const
{
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

IndexDef* IndexDefs::Find(const QString& name)
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &items_[i];
}

const IndexDef* IndexDefs::Find(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &items_[i];
}

bool IndexDefs::Remove(const QString& name)
{
    const int i = IndexOf(name);
    if (i < 0)
        return false;
    items_.removeAt(i);
    return true;
}

} // namespace qrv::dataset
