#pragma once

#include "platform/Export.h"
#include "platform/automation/AutomationObject.h"

#include <QString>

#include <functional>

namespace qrv::workcenter {

// The work centre's lookup-window service (Com_F2Window): the lookup window over a lookup of the
// lookup server, the phrase picker, the calculator, the date picker and the special-character
// picker. Every window goes through the dialog presenter; a cancelled window answers Empty
// (GetPhrase2: -1).
//
//   F2GetData(lookup)                  lookup: the 19-element array by reference; element 9 true
//                                      allows several rows → array of rows (select order) | Empty
//   GetPhrase2(user, company, handle, text)   → index ≥ 0 and text set | -1
//   GetCalcValue(expression, handle)   → value text | Empty
//   ShowInputDay([flag, text, database])      → "YYYYMMDD" | Empty
//   ShowCharaters(user, company, n, flag, handle) → the character picked | Empty
class QRV_EXPORT F2WindowService : public DispatchObject {
public:
    // `lookupServer` answers the lookup server "F2WindowS.Class1", asked for on each call so a
    // connection is only opened when a window needs data.
    F2WindowService(std::function<Variant()> lookupServer, QString userId, QString companyId, QString database);

private:
    Variant f2GetData(QVariantList& args);
    Variant getPhrase2(QVariantList& args);
    Variant getCalcValue(QVariantList& args);
    Variant showInputDay(QVariantList& args);
    Variant showCharaters(QVariantList& args);
    Variant server(const char* call) const;

    std::function<Variant()> lookupServer_;
    QString userId_;
    QString companyId_;
    QString database_;
};

// Makes Com_F2Window of every work centre in this process answer this service over the centre's session.
QRV_EXPORT void InstallF2WindowService();

} // namespace qrv::workcenter
