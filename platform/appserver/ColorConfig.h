#pragma once

#include "platform/Export.h"

#include <QList>
#include <QString>

namespace qrv::appserver {

struct ColorCondition {
    QString value; // the condition, a client's SQL text
    QString style; // "bkcolor=…;colorx=…"
};

struct ColorComponent {
    QString name;
    QList<ColorCondition> conditions;
};

// The enabled components of a program's colour configuration, head and body. The configuration is
// XML that clients store, so reading it is reading untrusted input.
struct QRV_EXPORT ColorConfig {
    QList<ColorComponent> head;
    QList<ColorComponent> body;

    // A configuration that does not parse gives none: the client then has no colours, which it also
    // shows for a missing configuration.
    static ColorConfig Read(const QString& xml);
};

} // namespace qrv::appserver
