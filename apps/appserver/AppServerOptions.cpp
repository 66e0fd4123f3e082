/*
 * Turns the daemon's command-line arguments into an AppServerOptions value and supplies its usage
 * text. Parse walks the arguments once. It sets flags directly and sends each valued option
 * through one name/value split, handing --listen to ParseListen, which writes into the options'
 * address and port. Parsing stops at the first problem and reports it through the error string, so
 * the caller must check that string before trusting any field. Fields set before the problem keep
 * their values.
 */
#include "apps/appserver/AppServerOptions.h"

namespace qrv::appserver {

namespace {

// Accepts "host:port", "[v6]:port" and a bare port (which keeps the default address).
bool ParseListen(const QString& text, QHostAddress& address, quint16& port, QString& error)
{
    QString host;
    QString portText = text;
    // The last colon splits host from port, so "[::1]:8080" gives host "[::1]" and port "8080".
    // With no colon the whole text is the port and the host stays empty.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = text.left(colon);
        portText = text.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint number = portText.toUInt(&ok);
    // A failed conversion covers an empty or non-numeric port; 0 passes, and 70000 is refused by
    // the upper bound.
    if (!ok || number > 65535) {
        error = QStringLiteral("invalid port in --listen %1").arg(text);
        return false;
    }
    // An empty host, as in "8080" or ":8080", leaves the address the caller passed in untouched.
    if (!host.isEmpty()) {
        QHostAddress parsed;
        // The name localhost is matched by hand, ignoring case, and mapped to the IPv4 loopback;
        // any other host must be a literal address.
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
            parsed = QHostAddress(QHostAddress::LocalHost);
        else if (!parsed.setAddress(host)) {
            error = QStringLiteral("invalid address in --listen %1").arg(text);
            return false;
        }
        // Address and port are written only after both parts have parsed, so a failure leaves the
        // caller's values as they were.
        address = parsed;
    }
    port = static_cast<quint16>(number);
    return true;
}

} // namespace

namespace {
// Each client is a thread with its own database connections; beyond this the machine runs out first.
constexpr int kMostClients = 10000;
} // namespace

AppServerOptions AppServerOptions::Parse(const QStringList& arguments, QString& error)
{
    AppServerOptions options;
    // Cleared first because callers treat a non-empty error as the only sign of failure.
    error.clear();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // These three flags are matched on the whole argument, so "--help=1" reaches the split
        // below and is refused as unknown. A later problem still sets error even after help was
        // seen.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            options.help = true;
            continue;
        }
        if (arg == QLatin1String("--version")) {
            options.version = true;
            continue;
        }
        if (arg == QLatin1String("--allow-superuser")) {
            options.allowSuperuser = true;
            continue;
        }
        // Both "--name value" and "--name=value" are accepted.
        QString name = arg;
        std::optional<QString> value;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        // The split happens only for "--" arguments, so "--data=/srv" yields name "--data" and
        // value "/srv", while "-h=x" stays one unknown name.
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        const bool known = name == QLatin1String("--config") || name == QLatin1String("--listen") ||
                           name == QLatin1String("--data") || name == QLatin1String("--key") ||
                           name == QLatin1String("--set-password") || name == QLatin1String("--max-clients");
        if (!known) {
            error = QStringLiteral("unknown argument %1").arg(arg);
            return options;
        }
        // With no "=", the next argument is taken as the value whatever it looks like, so
        // "--config --listen" uses "--listen" as the file name. Repeating an option overwrites the
        // earlier value.
        if (!value) {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(name);
                return options;
            }
            value = arguments[++i];
        }
        if (name == QLatin1String("--config"))
            options.configFile = *value;
        else if (name == QLatin1String("--data"))
            options.dataFolder = *value;
        else if (name == QLatin1String("--key"))
            options.connectionKey = *value;
        else if (name == QLatin1String("--max-clients")) {
            bool ok = false;
            options.maxClients = value->trimmed().toInt(&ok);
            // The trimmed text must be a whole number from 1 to kMostClients; "0", "abc" and
            // "10001" are all refused.
            if (!ok || options.maxClients < 1 || options.maxClients > kMostClients) {
                error = QStringLiteral("--max-clients needs a number from 1 to %1").arg(kMostClients);
                return options;
            }
        } else if (name == QLatin1String("--set-password")) {
            // Surrounding spaces are dropped, and a user made only of spaces counts as missing.
            options.setPasswordUser = value->trimmed();
            if (options.setPasswordUser.isEmpty()) {
                error = QStringLiteral("--set-password needs a user");
                return options;
            }
        } else if (!ParseListen(*value, options.address, options.port, error))
            return options;
    }
    return options;
}

QString AppServerOptions::Usage()
{
    // Fixed text; main prints it to standard error after a parse error and to standard output for
    // --help.
    return QStringLiteral(
        "usage: qrv-appserver [--config FILE] [--listen ADDR:PORT] [--data FOLDER] [--key KEY] [--allow-superuser]\n"
        "                     [--max-clients N]\n"
        "       qrv-appserver [--config FILE] [--data FOLDER] --set-password USER\n"
        "       qrv-appserver --help | --version\n"
        "\n"
        "Serves the application server to clients that log in with a user and password of the system\n"
        "database. The demo users ship with the password \"qrv-demo\".\n"
        "\n"
        "  --config FILE         the server configuration (CadrelleS.ini): database, time-outs, TLS\n"
        "                        (installed: /etc/qrv/CadrelleS.ini when it exists)\n"
        "  --listen ADDR:PORT    the address and port to serve (default 127.0.0.1:211; a bare port keeps\n"
        "                        the address); beyond loopback it needs --key and TLS: the [TLS] section\n"
        "                        of the configuration names the PEM files Certificate and Key\n"
        "  --data FOLDER         the folder of the SQLite databases, and of a relative MainDBName\n"
        "                        (default the working folder; installed: /var/lib/qrv)\n"
        "  --key KEY             the connection key every client must present\n"
        "  --allow-superuser     on PostgreSQL, work as a superuser role (refused otherwise; also\n"
        "                        AllowSuperuser=1 in [DBE Setting] of the configuration)\n"
        "  --max-clients N       serve at most N clients at once (default 200); a connection beyond them\n"
        "                        is closed\n"
        "  --set-password USER   store a new password for USER, read as the first line of standard\n"
        "                        input, and exit\n"
        "  -h, --help            show this help and exit\n"
        "  --version             show the version and exit\n"
        "\n"
        "It logs one line on standard error per start, stop, login, refused login and error. SIGTERM and\n"
        "SIGINT stop it; SIGHUP does not reload the configuration (it says so): restart it instead.\n");
}

} // namespace qrv::appserver
