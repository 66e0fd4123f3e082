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
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), name[++i].unicode());
        h ^= QChar::toCaseFolded(c);
        h *= 1099511628211ULL;
    }
    return h;
}

void FieldNameIndex::Rebuild(const QList<Field*>& fields)
{
    slots_.assign(std::bit_ceil(std::size_t(fields.size()) * 2 + 1), nullptr);
    const std::size_t mask = slots_.size() - 1;
    for (Field* f : fields) {
        const QString name = f->FieldName();
        for (std::size_t at = hashOf(name) & mask;; at = (at + 1) & mask) {
            if (!slots_[at]) {
                slots_[at] = f;
                break;
            }
            if (slots_[at]->FieldName().compare(name, Qt::CaseInsensitive) == 0)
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
    for (std::size_t at = hashOf(name) & mask; slots_[at]; at = (at + 1) & mask)
        if (QStringView(slots_[at]->FieldName()).compare(name, Qt::CaseInsensitive) == 0)
            return slots_[at];
    return nullptr;
}

} // namespace qrv::dataset
