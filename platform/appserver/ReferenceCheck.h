#pragma once

#include "platform/Export.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace qrv::appserver {

class Database;
struct Table;

// The references of the rows one document writes, checked once the document's statements have run.
// The engine checks them only at the commit of the whole apply (so that head and lines may be written
// in any order), where it cannot tell which row broke one; checked here, the row is named and refused
// on its own with a reason the user can read.
class QRV_EXPORT ReferenceCheck {
public:
    // A column's value as stored, by the column's place in its table's columns; an invalid value when it
    // is not known.
    using Values = std::function<QVariant(int column)>;
    // The row a message names: its table and key. The text is built only for a message.
    struct RowName {
        QString table;
        QVariantList key;
    };
    struct Broken {
        quint32 rowId = 0;
        QString message;
        QString context;
    };

    explicit ReferenceCheck(Database& db);

    // "FCSTD 2023-12-01-1-0001": how messages name a row.
    static QString RowText(const QString& table, const QVariantList& key);

    // The rows that the written row of `table` refers to must exist: through every reference of the
    // table, or only those through a column named in `changed`. A reference with an empty column
    // refers to nothing.
    void ExpectReferenced(quint32 rowId, const RowName& row, const Table& table, const Values& values,
                          const QStringList* changed = nullptr);
    // No row may still refer to the key the row of `table` had before it was removed, or before a
    // column named in `changed` changed it.
    void ExpectUnreferenced(quint32 rowId, const RowName& row, const Table& table, const Values& before,
                            const QStringList* changed = nullptr);
    // Runs what was expected since the last Clear, in order, and answers the first broken reference.
    std::optional<Broken> Run() const;
    void Clear();

private:
    struct Pending {
        quint32 rowId;
        RowName row;
        const Table* table; // where the referred or referring rows are
        const QStringList* columns;
        QVariantList values;
        bool mustExist;
    };
    // What one reference looks at, resolved once per apply: a document's lines all ask the same.
    struct Reference {
        const Table* other = nullptr;       // the referred table, or the referring one
        const QStringList* columns = nullptr; // the columns looked up in `other`
        std::vector<int> own;                 // the places of the row's own columns in its table
        const QStringList* ownNames = nullptr;
    };

    const std::vector<Reference>& referencesOf(const Table& table, bool referred);
    void expect(Pending pending);

    Database& db_;
    std::vector<Pending> pending_;
    QSet<QString> seen_;
    std::map<std::pair<const Table*, bool>, std::vector<Reference>> resolved_;
};

} // namespace qrv::appserver
