#pragma once

#include "tests/support/TempDir.h"

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace qrv::test {

// A self-signed certificate for "localhost" and 127.0.0.1 with its private key, as PEM files.
struct TestCertificate {
    QString certificateFile;
    QString keyFile;
    QSslCertificate certificate;
    QSslKey key;
    // SHA-256 of the certificate, hex with colons, as a client configuration pins it.
    QString fingerprint;
};

// Made by the openssl program into `dir` under `name`; a null certificate when that failed.
TestCertificate MakeTestCertificate(const TempDir& dir, const QString& name = QStringLiteral("server"));

} // namespace qrv::test
