#include "platform/dataset/FieldNameIndex.h"

#include "platform/dataset/Field.h"

#include <QChar>

#include <bit>

namespace qrv::dataset {

// Hashes the case-folded characters, so that names equal but for case hash alike without building
// the folded text.
std::size_t FieldNameIndex::hashOf(QStringView name)
{
    std::size_t h = 1469598103934665603ULL;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t c = name[i].unicode();
        if (c < 0x80) {
            if (c >= 'A' && c <= 'Z')
                c += 'a' - 'A';
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), name[++i].unicode());
            c = QChar::toCaseFolded(c);
        }
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

void FieldNameIndex::Rebuild(const QList<Field*>& fields)
{
    slots_.assign(std::bit_ceil(std::size_t(fields.size()) * 2 + 1), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (Field* f : fields) {
        const QString name = f->FieldName();
        const std::size_t hash = hashOf(name);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (!slot.field) {
                slot = Slot{hash, name, f};
                break;
            }
            if (slot.hash == hash && slot.name.compare(name, Qt::CaseInsensitive) == 0)
                break; // the first of that name stays
        }
    }
    built_ = true;
}

Field* FieldNameIndex::Find(QStringView name) const
{
    if (slots_.empty())
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    const std::size_t hash = hashOf(name);
    for (std::size_t at = hash & mask; slots_[at].field; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        // Most callers spell the name as the field has it: the exact comparison is the cheaper one.
        if (slot.hash == hash && (QStringView(slot.name) == name ||
                                  QStringView(slot.name).compare(name, Qt::CaseInsensitive) == 0))
            return slot.field;
    }
    return nullptr;
}

} // namespace qrv::dataset
