#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"
#include "platform/appserver/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qrv::appserver {

// The columns a provider's SELECT answers, in order, each with the schema column it comes from.
// The select names its tables as the program parameters do ("$$FCSTC FCSTC LEFT JOIN $$FCSTA FCSTA
// ON …"); the first table is the one the provider stores into. Items may be "*", "alias.*",
// "alias.column", "column" or any expression with "AS name"; a column of the first table keeps its
// name and is writable, everything else (a joined column, an expression) is delivered read-only.
class QRV_EXPORT SelectShape {
public:
    struct Item {
        QString name;  // the alias, else the schema's name of the column
        Column column; // its definition; an expression is a text of 255 bytes
        bool writable = false;
        // What the select computes it from, as written there ("FCSTC.TC001", "A.MA002", "TC003 || TC004").
        QString expression;
    };

    // Raises SqlRefused for a select it cannot read or that names what the schema does not know.
    static SelectShape Parse(const QString& select, const Schema& schema, DbKind kind);

    const QString& Select() const { return select_; }
    // The select with further items after its own, each a complete item text.
    QString SelectWith(const QStringList& extraItems) const;
    // The text from the FROM on: what a count of the same rows selects from.
    QString FromClause() const { return select_.mid(from_); }
    const Table& MainTable() const { return *main_; }
    // The name the select gives the first table ("FCSTC" in "$$FCSTC FCSTC").
    const QString& MainAlias() const { return mainAlias_; }
    const QList<Item>& Items() const { return items_; }
    // Index of the item of that name (any case), -1 when there is none.
    int IndexOf(const QString& name) const;

private:
    QString select_;
    const Table* main_ = nullptr;
    QString mainAlias_;
    qsizetype from_ = 0;
    QList<Item> items_;
};

} // namespace qrv::appserver
