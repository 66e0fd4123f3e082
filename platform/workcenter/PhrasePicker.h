#pragma once

#include "platform/Export.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QListWidget;

namespace qrv::workcenter {

// The user's phrases in a list with a filter; Enter, a double click or OK picks the current one.
class QRV_EXPORT PhrasePicker : public QDialog, public dialogs::ModalWindow {
    Q_OBJECT
public:
    // `current` is the field's text: the phrase equal to it starts as the current one.
    PhrasePicker(QStringList phrases, const QString& current, QWidget* parent = nullptr);

    QString WindowName() const override { return QStringLiteral("GetPhrase2"); }
    int Execute() override;

    // The index of the picked phrase in the list given, or -1.
    int ChosenIndex() const { return chosen_; }
    QString ChosenText() const { return chosen_ >= 0 ? phrases_[chosen_] : QString(); }
    QLineEdit* FilterEdit() const { return filterEdit_; }
    QListWidget* List() const { return list_; }
    int VisibleCount() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter(const QString& text);
    void pick();

    QStringList phrases_;
    QLineEdit* filterEdit_;
    QListWidget* list_;
    int chosen_ = -1;
};

} // namespace qrv::workcenter
