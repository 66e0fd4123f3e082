#include "platform/workcenter/WorkCenterSession.h"

#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/transport/AppServerConnection.h"
#include "platform/transport/TransportErrors.h"

namespace qrv::workcenter {

WorkCenterSession::WorkCenterSession(Settings settings)
    : settings_(std::move(settings)),
      connection_(std::make_unique<transport::AppServerConnection>(QStringLiteral("F2WindowS.Class1")))
{
    connection_->SetAddress(settings_.address);
    connection_->SetPort(settings_.port);
    connection_->SetConnectionKey(settings_.connectionKey);
    connection_->SetTrust(settings_.caFile, settings_.fingerprint);
}

WorkCenterSession::~WorkCenterSession() = default;

namespace {

std::weak_ptr<WorkCenterSession>& currentSession()
{
    static std::weak_ptr<WorkCenterSession> session;
    return session;
}

} // namespace

std::shared_ptr<WorkCenterSession> WorkCenterSession::Current()
{
    return currentSession().lock();
}

void WorkCenterSession::MakeCurrent(const std::shared_ptr<WorkCenterSession>& session)
{
    currentSession() = session;
}

const QString& WorkCenterSession::UserId() const
{
    return user_;
}

const QString& WorkCenterSession::CompanyId() const
{
    return company_;
}

QString WorkCenterSession::resolveDatabase() const
{
    connection_->Open();
    // A blank database name makes the lookup server read the system database, where QRVMB lives.
    QVariantList args{QStringLiteral("QRVMB"), QStringLiteral("02"), QString(), VarArrayOf({company_}), Variant()};
    if (!OleCall(connection_->AppServer(), QStringLiteral("CheckValue"), args).toBool())
        return QString();
    return VarToStr(VarArrayGet(args[4], 1)).trimmed();
}

QString WorkCenterSession::Database() const
{
    if (database_.isEmpty() && !company_.isEmpty()) {
        database_ = resolveDatabase();
        if (database_.isEmpty())
            throw Exception(QStringLiteral("The company %1 does not exist").arg(company_));
    }
    return database_;
}

WorkCenterSession::LoginCheck WorkCenterSession::CheckLogin()
{
    if (database_.isEmpty())
        database_ = company_.isEmpty() ? QString() : resolveDatabase();
    if (database_.isEmpty())
        return LoginCheck::UnknownCompany;
    // Reading one of the user's settings binds the lookup server's session to the user in the company, and
    // the server refuses that for an unknown or disabled user and one without rights there.
    try {
        OleCall(LookupServer(), QStringLiteral("GetUserDefine"), {company_, user_, QString(), QStringLiteral("Login")});
    } catch (const transport::ConnectionError&) {
        throw;
    } catch (const Exception&) {
        return LoginCheck::NoRights;
    }
    return LoginCheck::Accepted;
}

void WorkCenterSession::SetLogin(const QString& user, const QString& company, const QString& password)
{
    // The server binds a connection to one user and one company, so another login needs another one.
    if (user.trimmed() != user_ || company.trimmed() != company_ || password != password_)
        connection_->Close();
    user_ = user.trimmed();
    if (company.trimmed() != company_)
        database_.clear();
    company_ = company.trimmed();
    password_ = password;
    connection_->SetLogin(user_, password_);
}

Variant WorkCenterSession::LookupServer()
{
    connection_->Open();
    return connection_->AppServer();
}

} // namespace qrv::workcenter
