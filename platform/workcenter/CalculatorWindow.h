#pragma once

#include "platform/Export.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qrv::workcenter {

// An expression line with its value shown as the user types; OK (or Enter) takes the value, and only
// a valid expression can be taken.
class QRV_EXPORT CalculatorWindow : public QDialog, public dialogs::ModalWindow {
    Q_OBJECT
public:
    explicit CalculatorWindow(const QString& expression, QWidget* parent = nullptr);

    QString WindowName() const override { return QStringLiteral("GetCalcValue"); }
    int Execute() override;

    // The value as plain text once accepted.
    const QString& Result() const { return result_; }
    QLineEdit* ExpressionEdit() const { return expressionEdit_; }
    QLabel* ResultLabel() const { return resultLabel_; }

private:
    // The value of the expression, or an empty text (with the error shown) when it has none.
    QString evaluate();
    void take();

    QLineEdit* expressionEdit_;
    QLabel* resultLabel_;
    QPushButton* okButton_ = nullptr;
    QString result_;
};

} // namespace qrv::workcenter
