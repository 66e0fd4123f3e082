#pragma once

#include "platform/Export.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QXmlStreamAttributes>

namespace qrv::appserver {

// A stored user setting: a root element with attributes and flat child elements in their order.
// Clients store these texts, so reading one is reading untrusted XML.
struct QRV_EXPORT SettingDocument {
    QString root;
    QXmlStreamAttributes attributes;
    QList<QPair<QString, QString>> children;

    // An empty root when the text is no well-formed document.
    static SettingDocument Parse(const QString& text);
    QString Write() const;
};

} // namespace qrv::appserver
