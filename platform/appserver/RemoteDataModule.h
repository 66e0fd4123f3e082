#pragma once

#include "platform/Export.h"
#include "platform/appserver/ConditionGuard.h"
#include "platform/automation/AutomationObject.h"
#include "platform/dataset/Provider.h"

#include <QList>
#include <QPair>
#include <QString>

#include <map>
#include <memory>

namespace qrv {
class SessionContext;
}

namespace qrv::appserver {

class Database;
class Storage;

// The remote data module "RAZIZ01A.Class1": one per client, holding that client's own connection to
// its company database (opened by Connect) and the program's configuration read from the system
// tables. Its providers (pvdMain, pvdColor, pvdConSave, see ModuleProviders.h) share this module's
// connection, row limit and scheme filter; clients reach them through the AS_ methods, which carry
// packets, deltas and apply results in their CBOR form.
class QRV_EXPORT RemoteDataModule : public DispatchObject, public dataset::RemoteServer {
public:
    // Answers of Connect; the client treats anything but Connected as a failed connection.
    enum ConnectResult {
        Connected = 0,
        UnknownCompany = 1,
        UnknownUser = 2,
        UnknownProgram = 3,
        // The user is not the one this session logged in as (or first connected as).
        NotSessionUser = 4,
        // The user has no rights row in the company.
        NoRights = 5,
        // The session works in another company.
        NotSessionCompany = 6,
    };

    static QString ProgId() { return QStringLiteral("RAZIZ01A.Class1"); }

    // The module works for the session current on this thread, or for a session of its own.
    explicit RemoteDataModule(std::shared_ptr<Storage> storage);
    ~RemoteDataModule() override;

    bool IsConnected() const { return db_ != nullptr; }
    // A client in this process reaches the providers directly, without the AS_ methods' CBOR.
    dataset::Provider* FindProvider(const QString& name) override;
    // The company connection; raises qrv::Exception before a successful Connect.
    Database& Db() const;
    const ConditionGuard& Guard() const { return guard_; }
    const QString& ProgramId() const { return programId_; }
    const QString& UserId() const { return userId_; }
    const QString& CompanyId() const { return companyId_; }
    const std::shared_ptr<SessionContext>& Session() const { return session_; }
    // The program parameters in the order SvrData lists them.
    const QList<QPair<QString, QString>>& Parameters() const { return parameters_; }
    QString Parameter(const QString& name) const;

    // What the providers read and write between calls of the client.
    int TopRow() const { return topRow_; }
    bool IsSeq() const { return isSeq_; }
    const QString& SchemeUser() const { return schemeUser_; }
    const QString& SchemeProgram() const { return schemeProgram_; }
    void SetLastCondition(const QString& condition) { lastCondition_ = condition; }
    void SetLastSeqNo(const QString& seqNo) { lastSeqNo_ = seqNo; }

private:
    Variant connect(QVariantList& args);
    Variant svrData(QVariantList& args);
    Variant whatIs(QVariantList& args);
    Variant getFormat(QVariantList& args);
    Variant loadTable(QVariantList& args);
    Variant insertConTable(QVariantList& args);
    Variant deleteConTable(QVariantList& args);
    Variant changeConName(QVariantList& args);
    Variant setTopRow(QVariantList& args);
    Variant setIsSeq(QVariantList& args);
    Variant getRecCount(QVariantList& args);
    Variant getBaseLimitedRecs(QVariantList& args);
    Variant getRecords(QVariantList& args);
    Variant applyUpdates(QVariantList& args);
    Variant dataRequest(QVariantList& args);
    Variant rowCount(QVariantList& args);

    dataset::Provider& provider(const Variant& name);

    bool schemeExists(const QString& name, const QString& user, const QString& program);
    // The saved queries of a call are the session user's; naming anyone else raises.
    QString schemeOwner(const Variant& named) const;

    std::shared_ptr<Storage> storage_;
    std::shared_ptr<SessionContext> session_;
    ConditionGuard guard_;
    std::unique_ptr<Database> db_;
    std::map<QString, std::unique_ptr<dataset::Provider>> providers_; // by upper-case name; they use db_
    QString programId_;
    QString userId_;
    QString companyId_;
    QList<QPair<QString, QString>> parameters_;
    QString serverData_;
    int topRow_ = 0;
    bool isSeq_ = false;
    QString schemeUser_;
    QString schemeProgram_;
    QString lastCondition_;
    QString lastSeqNo_;
};

// Makes "RAZIZ01A.Class1" creatable by CreateOleObject, every object on the given storage.
QRV_EXPORT void RegisterServerClasses(std::shared_ptr<Storage> storage);

} // namespace qrv::appserver
