/*
 * Builds the desktop login dialog and checks a login against the application server before letting
 * the dialog close. Fields start from remembered settings, with fixed defaults, and Prefill can
 * override them; Login reads the current fields into a LoginContext. accept runs check, which
 * opens a WorkCenterSession with the server settings and asks whether the user may use the
 * company. A refusal shows its reason and keeps the dialog open, while success fills in the
 * company's database and remembers user, company and database. Only the server address decides
 * whether a password is asked.
 */
#include "apps/desktop/LoginDialog.h"

#include "platform/automation/Exceptions.h"
#include "platform/transport/AppServerConnection.h"
#include "platform/transport/TransportErrors.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace qrv::desktop {

namespace {

QSettings Remembered()
{
    // All reads and writes of remembered values use this one organisation and application name, so
    // the constructor and accept share the same store.
    return QSettings(QStringLiteral("QRV"), QStringLiteral("qrv-desktop"));
}

QLineEdit* NewEdit(const QString& name, const QString& text)
{
    auto* edit = new QLineEdit(text);
    // The object name is what a key script's focus command looks up, for example "focus
    // edPassword".
    edit->setObjectName(name);
    edit->setMinimumWidth(220);
    return edit;
}

} // namespace

LoginDialog::LoginDialog(workcenter::WorkCenterSession::Settings server, QWidget* parent)
    : QDialog(parent), server_(std::move(server))
{
    setWindowTitle(QStringLiteral("登录 — QRV 桌面"));
    setObjectName(QStringLiteral("dlgLogin"));
    QSettings settings = Remembered();
    user_ = NewEdit(QStringLiteral("edUser"),
                    settings.value(QStringLiteral("login/user"), QStringLiteral("DS")).toString());
    password_ = NewEdit(QStringLiteral("edPassword"), QString());
    password_->setEchoMode(QLineEdit::Password);
    company_ = NewEdit(QStringLiteral("edCompany"),
                       settings.value(QStringLiteral("login/company"), QStringLiteral("DEMO")).toString());
    database_ = NewEdit(QStringLiteral("edDatabase"),
                        settings.value(QStringLiteral("login/database"), QStringLiteral("DEMO")).toString());

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(QStringLiteral("用户(&U)："), user_);
    form->addRow(QStringLiteral("密码(&P)："), password_);
    form->addRow(QStringLiteral("公司(&C)："), company_);
    form->addRow(QStringLiteral("数据库(&D)："), database_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    // Against the local server address no password is asked: the field is disabled and a grey hint
    // is shown in its place.
    if (!PasswordAsked()) {
        password_->setEnabled(false);
        password_->setPlaceholderText(QStringLiteral("不需要"));
        auto* hint = new QLabel(QStringLiteral("本机的应用服务器按操作系统用户登录，不需要密码。"));
        hint->setObjectName(QStringLiteral("lblHint"));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: gray;"));
        layout->addWidget(hint);
    }
    refusal_ = new QLabel;
    refusal_->setObjectName(QStringLiteral("lblRefusal"));
    refusal_->setWordWrap(true);
    refusal_->setStyleSheet(QStringLiteral("color: #c00000;"));
    // The refusal label stays hidden until refuse shows it, and Refusal relies on that visibility.
    refusal_->hide();
    layout->addWidget(refusal_);

    auto* buttons = new QDialogButtonBox;
    QPushButton* login = buttons->addButton(QStringLiteral("登录"), QDialogButtonBox::AcceptRole);
    login->setObjectName(QStringLiteral("btnLogin"));
    login->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    // The login button, which is also the default for Enter, reaches the overriding accept, and
    // that accept can keep the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &LoginDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Leaving the company field asks the server for its database before the login button is
    // pressed.
    connect(company_, &QLineEdit::editingFinished, this, &LoginDialog::fillDatabase);
    (PasswordAsked() ? password_ : user_)->setFocus(Qt::OtherFocusReason);
}

LoginDialog::~LoginDialog() = default;

void LoginDialog::Prefill(const QString& user, const QString& company, const QString& database)
{
    // Empty arguments keep whatever the remembered settings or defaults put in the field.
    if (!user.isEmpty())
        user_->setText(user);
    if (!company.isEmpty())
        company_->setText(company);
    if (!database.isEmpty())
        database_->setText(database);
}

LoginContext LoginDialog::Login() const
{
    // The company is trimmed and uppercased, so " demo" is sent as "DEMO". The password is not
    // trimmed and is empty whenever none is asked.
    return {user_->text().trimmed(), company_->text().trimmed().toUpper(), database_->text().trimmed(),
            PasswordAsked() ? password_->text() : QString()};
}

bool LoginDialog::PasswordAsked() const
{
    // Any address other than the transport's local address means a remote server that checks
    // passwords.
    return server_.address != transport::AppServerConnection::LocalAddress();
}

QString LoginDialog::Refusal() const
{
    // Empty while the label is hidden, even if older text remains in it.
    return refusal_->isHidden() ? QString() : refusal_->text();
}

void LoginDialog::accept()
{
    // check may replace login.database with the company's database, so the field is rewritten from
    // it before saving.
    LoginContext login = Login();
    const QString reason = check(login);
    if (!reason.isEmpty()) {
        refuse(reason);
        return;
    }
    refusal_->clear();
    refusal_->hide();
    database_->setText(login.database);
    // Only user, company and database are saved, and only after the server accepted the login.
    QSettings settings = Remembered();
    settings.setValue(QStringLiteral("login/user"), login.user);
    settings.setValue(QStringLiteral("login/company"), login.company);
    settings.setValue(QStringLiteral("login/database"), login.database);
    QDialog::accept();
}

// Empty when the server accepts the login; the database is then the company's.
QString LoginDialog::check(LoginContext& login)
{
    // Local checks come first, so an empty field never costs a server round trip.
    if (login.user.isEmpty())
        return QStringLiteral("请输入用户。");
    if (login.company.isEmpty())
        return QStringLiteral("请输入公司。");
    if (PasswordAsked() && login.password.isEmpty())
        return QStringLiteral("请输入密码。");
    // Each call opens its own session; nothing is kept between attempts.
    workcenter::WorkCenterSession session(server_);
    session.SetLogin(login.user, login.company, login.password);
    try {
        switch (session.CheckLogin()) {
        case workcenter::WorkCenterSession::LoginCheck::UnknownCompany:
            return QStringLiteral("公司 %1 不存在。").arg(login.company);
        case workcenter::WorkCenterSession::LoginCheck::NoRights:
            return QStringLiteral("用户 %1 不存在、已停用，或没有公司 %2 的使用权限。").arg(login.user, login.company);
        case workcenter::WorkCenterSession::LoginCheck::Accepted: break;
        }
        const QString database = session.Database();
        // An empty database field accepts whatever the company names. A typed one must match it
        // ignoring case, so "demo" against "DEMO" passes and the field then shows "DEMO".
        if (!login.database.isEmpty() && login.database.compare(database, Qt::CaseInsensitive) != 0)
            return QStringLiteral("公司 %1 的数据库是 %2，不是 %3。").arg(login.company, database, login.database);
        login.database = database;
    } catch (const transport::ConnectionError& e) {
        // Connection errors get their own wording, other exceptions are worded as a failed check,
        // and either way the dialog stays open.
        return QStringLiteral("应用服务器拒绝登录：%1").arg(e.Message());
    } catch (const Exception& e) {
        return QStringLiteral("无法检查登录：%1").arg(e.Message());
    }
    return QString();
}

// A known company names its database; a daemon is asked only once a password is there to log in with.
void LoginDialog::fillDatabase()
{
    const LoginContext login = Login();
    // Nothing is asked until user, company and, when needed, password are filled.
    if (login.company.isEmpty() || login.user.isEmpty() || (PasswordAsked() && login.password.isEmpty()))
        return;
    workcenter::WorkCenterSession session(server_);
    session.SetLogin(login.user, login.company, login.password);
    try {
        // Any answer except an unknown company, including one without rights, fills the database
        // field.
        if (session.CheckLogin() != workcenter::WorkCenterSession::LoginCheck::UnknownCompany)
            database_->setText(session.Database());
    } catch (const Exception&) {
        // The login button says why.
    }
}

void LoginDialog::refuse(const QString& reason)
{
    // Shows the reason, then focuses the password field when one is asked, else the user field,
    // with its text selected for retyping.
    refusal_->setText(reason);
    refusal_->show();
    (PasswordAsked() ? password_ : user_)->setFocus(Qt::OtherFocusReason);
    (PasswordAsked() ? password_ : user_)->selectAll();
}

} // namespace qrv::desktop
