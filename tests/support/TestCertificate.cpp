/*
 * Creates a throwaway certificate by running the openssl command-line program, then loads its PEM
 * output back into Qt types.
 */
#include "tests/support/TestCertificate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>

namespace qrv::test {

TestCertificate MakeTestCertificate(const TempDir& dir, const QString& name)
{
    TestCertificate made;
    made.certificateFile = dir.FilePath(name + QStringLiteral(".crt"));
    made.keyFile = dir.FilePath(name + QStringLiteral(".key"));
    QProcess openssl;
    // A P-256 EC key written unencrypted (-nodes), and a self-signed certificate valid for two
    // days whose alternative names cover localhost and 127.0.0.1.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"), made.keyFile,
                   QStringLiteral("-out"), made.certificateFile});
    // Any failure, including openssl not starting or taking more than 60 seconds, returns the file
    // paths with a null certificate and key.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return made;
    QFile certificate(made.certificateFile);
    QFile key(made.keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return made;
    made.certificate = QSslCertificate(certificate.readAll(), QSsl::Pem);
    made.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
    // Hex digest with colon separators, e.g. ab:cd:…, 32 byte pairs in all.
    made.fingerprint = QString::fromLatin1(made.certificate.digest(QCryptographicHash::Sha256).toHex(':'));
    return made;
}

} // namespace qrv::test
