#pragma once

#include "forms/QvForm.h"

#include <QString>

namespace qrv {

class TBrokers;
class TfrmRadical;

// The small modal dialogs a document window opens: they work with the window's broker and date settings, show
// the window's title, hand F2, F3 and F4 to their own handlers and move on with Enter as the document window does.
class TfrmQvDialog : public TQvForm {
    Q_OBJECT
public:
    // The owner is the document window the dialog belongs to.
    explicit TfrmQvDialog(QWidget* owner = nullptr);

    TBrokers* Brokers = nullptr;
    int DateKind = 1;
    QString DateSeparator;

    // The function keys, with the control that had the focus; by default the control takes the focus.
    virtual void KeyF2(int& key, QWidget* control);
    virtual void KeyF3(int& key, QWidget* control);
    virtual void KeyF4(int& key, QWidget* control);

protected:
    TfrmRadical* OwnerForm() const;
    void DoCreate() override;
    void DoShow() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
    bool event(QEvent* event) override;

private:
    void redisplayMappedCombos();
    bool functionKey(int& key, QWidget* control);
};

} // namespace qrv
