#pragma once

#include "platform/Export.h"
#include "platform/dataset/Provider.h"

#include <QString>

#include <memory>

namespace qrv::appserver {

class RemoteDataModule;

// The providers a connected remote data module serves, built from the program's parameters and
// configuration when a client first names them:
//  - "pvdMain": the head select M11_SELECT keyed by M11_KEY, with the rows of D11_SELECT (keyed by
//    D11_KEY) nested as "qryBody"; SetTopRow limits a query, SetIsSeq numbers new heads;
//  - "pvdColor": per head row its key and, per enabled colour component of the program (table
//    ADMNH), the colours (bkcolor, colorx) of the first condition the row meets; body cells likewise,
//    nested as "qryBodyColor";
//  - "pvdConSave": the saved query schemes of the user and program named by LoadTable.
// Answers nullptr for any other name.
QRV_EXPORT std::unique_ptr<dataset::Provider> MakeModuleProvider(RemoteDataModule& module, const QString& name);

} // namespace qrv::appserver
