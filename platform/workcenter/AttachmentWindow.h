#pragma once

#include "platform/Export.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class QTableWidget;

namespace qrv::workcenter {

class WorkCenterSession;

// The document a set of attachments belongs to, as the program window names it.
struct AttachmentOwner {
    QString company;
    QString user;
    QString program;
    // The document's key values joined by "||", and its key fields the same way.
    QString keyValues;
    QString keyFields;
};

// The attachments of one document: the files listed in the company's ATTACH table, kept in the attachment
// folder. A file is added from a path, opened with the desktop's program for it, or removed with its row.
class QRV_EXPORT AttachmentWindow : public QDialog, public dialogs::ModalWindow {
    Q_OBJECT
public:
    AttachmentWindow(std::shared_ptr<WorkCenterSession> session, AttachmentOwner owner, QWidget* parent = nullptr);

    QString WindowName() const override { return QStringLiteral("Attachments"); }
    int Execute() override;
    QWidget* Widget() const override { return const_cast<AttachmentWindow*>(this); }

    QTableWidget* Table() const { return table_; }
    QLineEdit* PathEdit() const { return pathEdit_; }

    // Copies the file into the attachment folder and records it; false (after telling the user) when it cannot.
    bool AddFile(const QString& path);
    bool RemoveCurrent();
    bool OpenCurrent();
    // Where the attachments of a document are kept: the folder named by QRV_ATTACHMENTS, else the application's
    // data folder, then company, program and document.
    QString DocumentFolder() const;
    void Reload();

private:
    QString database() const;
    QString quoted(const QString& text) const;
    QString ownerCondition() const;
    QString storedPath(int row) const;

    std::shared_ptr<WorkCenterSession> session_;
    AttachmentOwner owner_;
    QTableWidget* table_;
    QLineEdit* pathEdit_;
};

// Installs the suite's attachment component "RezezeD.Class1" for the program windows of this process: it works
// for the user logged in to the work centre.
QRV_EXPORT void InstallAttachmentService();

} // namespace qrv::workcenter
