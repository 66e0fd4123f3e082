#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace qrv::test {

// A temporary folder for one test, with helpers to place files in it.
class TempDir {
public:
    TempDir();
    QString Path() const; // ends in "/"
    QString FilePath(const QString& relative) const;
    // Writes the file (creating folders); returns its full path.
    QString Write(const QString& relative, const QByteArray& content) const;

private:
    QTemporaryDir dir_;
};

// Sets (or, given nothing, unsets) an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    QByteArray previous_;
    bool had_;
};

// Copies every file below `from` to the same place below `to`, creating folders.
void CopyTree(const QString& from, const QString& to);

// Registry text of the installation key naming the client (and server) folder.
QByteArray InstallationKey(const QString& clientPath, const QString& serverPath = QString());

// Points QRV_REGISTRY at a registry file for the lifetime of the object.
class ScopedRegistry {
public:
    // `content` is the INI text of the registry file; it is written into `dir`.
    ScopedRegistry(const TempDir& dir, const QByteArray& content);
    // No registry file at all.
    explicit ScopedRegistry(const TempDir& dir);
    ~ScopedRegistry();
    QString FileName() const { return fileName_; }

private:
    QString fileName_;
    QByteArray previous_;
    bool hadPrevious_;
};

} // namespace qrv::test
