#pragma once

#include <QList>
#include <QString>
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

    // The name is kept: reading a QObject's name costs more than the rest of a lookup, and the owner
    // rebuilds the index when a field is renamed.
    struct Slot {
        std::size_t hash = 0;
        QString name;
        Field* field = nullptr;
    };
    std::vector<Slot> slots_; // open addressing, a power of two in size, field nullptr where free
    bool built_ = false;
};

} // namespace qrv::dataset
