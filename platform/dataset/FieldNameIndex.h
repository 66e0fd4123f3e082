#pragma once

#include <QList>
#include <QStringView>

#include <vector>

namespace qrv::dataset {

class Field;

// The fields of a dataset by name, case-insensitive as field names are: forms and data modules look
// fields up by name for every value they set, so a lookup must not walk the field list. Where two
// fields share a name, the first in the list is found, as a walk would find it. Rebuilt by its owner
// when fields come, go, move or are renamed.
class FieldNameIndex {
public:
    void Rebuild(const QList<Field*>& fields);
    void Clear()
    {
        slots_.clear();
        built_ = false;
    }
    bool Built() const { return built_; }
    Field* Find(QStringView name) const;

private:
    static std::size_t hashOf(QStringView name);

    std::vector<Field*> slots_; // open addressing, a power of two in size, nullptr where free
    bool built_ = false;
};

} // namespace qrv::dataset
