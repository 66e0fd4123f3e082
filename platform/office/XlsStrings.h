#pragma once

#include "platform/Export.h"

#include <QString>

#include <string>
#include <vector>

namespace qrv::office {

// The texts of a workbook, each kept once and as the shared-string table stores it: its characters one byte each
// when every one fits in a byte, else UTF-16. Ids count from 0 in the order the texts first came. A large export
// holds a hundred thousand different texts, so they live in one block of bytes rather than as strings of their own.
class QRV_EXPORT XlsStrings {
public:
    quint32 Add(const QString& text);
    QString At(quint32 id) const;
    quint32 Count() const { return quint32(offsets_.size()); }

    // Characters of the text, and how the table stores them.
    int Length(quint32 id) const;
    bool Wide(quint32 id) const;
    const char* Chars(quint32 id) const;

private:
    void encode(const QString& text);
    void grow();
    quint32 find(std::size_t hash) const;

    std::string bytes_; // per text: length (2 bytes), options (1 byte), characters
    std::vector<quint32> offsets_;
    std::vector<quint32> slots_; // id + 1 by hash, 0 where free
    std::string probe_;
};

} // namespace qrv::office
