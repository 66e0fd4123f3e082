#pragma once

#include <QString>
#include <QStringList>

namespace qrv {

// The user's default print formats, kept in UserDef.ini in the client folder (the user's data folder when the
// program is installed), section "VoucherFormatDef", one key A + "_" + B per format list. Writes raise InOutError
// when the file cannot be written.
class TUserDefIni {
public:
    // The file in the configuration's user data path; no file (and no formats) when none is named.
    TUserDefIni();
    // The file UserDef.ini in `clientPath`.
    explicit TUserDefIni(const QString& clientPath);

    const QString& FileName() const { return fileName_; }
    // The section as "key=value" lines, as last read.
    const QStringList& Lines() const { return lines_; }

    // The stored format name, or "<New>" when there is none.
    QString GetFormat(const QString& a, const QString& b) const;
    // Stores the format, or removes it when `value` is "<New>" (any case); then rereads the section.
    void SetFormat(const QString& a, const QString& b, const QString& value);
    void ClearFormat(const QString& a, const QString& b);

    static QString KeyOf(const QString& a, const QString& b);

private:
    void read();

    QString fileName_;
    QStringList lines_;
};

} // namespace qrv
