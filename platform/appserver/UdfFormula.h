#pragma once

#include "platform/Export.h"
#include "platform/appserver/DbKind.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace qrv::appserver {

// The formula of a user-defined field: a SELECT whose markers :1, :2 … stand for the related values
// in order, or any other text, which is the value itself. The markers are bound, never pasted.
struct QRV_EXPORT UdfFormula {
    QString checked;     // the text the guard reads: every marker as NULL
    QString bound;       // the text that runs: every marker as "?"
    QVariantList values; // what the "?" take, in order

    // nullopt for a formula that is no SELECT. A marker beyond the related values raises qrv::Exception.
    static std::optional<UdfFormula> Bind(const QString& formula, DbKind kind, const QVariantList& related);
};

} // namespace qrv::appserver
