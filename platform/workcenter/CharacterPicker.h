#pragma once

#include "platform/Export.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QDialog>

class QLabel;
class QListWidget;

namespace qrv::workcenter {

// Special characters that a Chinese input method makes awkward to type (units, currency, circled
// numbers, arrows …); Enter, a double click or OK takes the current one.
class QRV_EXPORT CharacterPicker : public QDialog, public dialogs::ModalWindow {
    Q_OBJECT
public:
    explicit CharacterPicker(QWidget* parent = nullptr);

    QString WindowName() const override { return QStringLiteral("ShowCharaters"); }
    int Execute() override;

    QListWidget* List() const { return list_; }
    // The character taken; empty until the window is accepted.
    const QString& Chosen() const { return chosen_; }

private:
    void take();

    QListWidget* list_;
    QLabel* codeLabel_;
    QString chosen_;
};

} // namespace qrv::workcenter
