#pragma once

#include "platform/Export.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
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
    // A column's value as stored (by the column's name); an invalid value when it is not known.
    using Values = std::function<QVariant(const QString& column)>;

    struct Broken {
        quint32 rowId = 0;
        QString message;
        QString context;
    };

    explicit ReferenceCheck(Database& db);

    // The rows that the written row of `table` refers to must exist: through every reference of the
    // table, or only those through a column named in `changed`. A reference with an empty column
    // refers to nothing. `rowText` names the row in the message ("FCSTD 2023-12-01-1-0001").
    void ExpectReferenced(quint32 rowId, const QString& rowText, const Table& table, const Values& values,
                          const QStringList* changed = nullptr);
    // No row may still refer to the key the row of `table` had before it was removed, or before a
    // column named in `changed` changed it.
    void ExpectUnreferenced(quint32 rowId, const QString& rowText, const Table& table, const Values& before,
                            const QStringList* changed = nullptr);
    // Runs what was expected since the last Clear, in order, and answers the first broken reference.
    std::optional<Broken> Run() const;
    void Clear();

private:
    struct Pending {
        quint32 rowId;
        QString rowText;
        QString context;
        const Table* table; // where the referred or referring rows are
        QStringList columns;
        QVariantList values;
        bool mustExist;
    };

    void expect(Pending pending);

    Database& db_;
    std::vector<Pending> pending_;
    QSet<QString> seen_;
};

} // namespace qrv::appserver
