#pragma once

#include "forms/QvDialog.h"

#include <QStringList>

class QLineEdit;
class QPushButton;

namespace qrv {

// Asks the name a query scheme is saved under.
class TfrmDocuCondition : public TfrmQvDialog {
    Q_OBJECT
public:
    explicit TfrmDocuCondition(QWidget* owner = nullptr);

    QLineEdit* edConName = nullptr;
    QPushButton *btnOk = nullptr, *btnCancel = nullptr;

    // [name, "0"] when confirmed, [""] when cancelled; the dialog takes its owner's caption.
    static QStringList AskName(QWidget* owner);
};

} // namespace qrv
