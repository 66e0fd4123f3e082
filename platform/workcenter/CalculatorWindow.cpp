/*
 * Dialog that evaluates the expression on every edit and shows either the formatted value or the
 * error message in red. OK is enabled only while there is a value. take evaluates again before
 * accepting, so Result only ever holds a value that parsed.
 */
#include "platform/workcenter/CalculatorWindow.h"

#include "platform/automation/Exceptions.h"
#include "platform/workcenter/CalcExpression.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv::workcenter {

CalculatorWindow::CalculatorWindow(const QString& expression, QWidget* parent)
    : QDialog(parent), expressionEdit_(new QLineEdit(this)), resultLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("GetCalcValue"));
    setWindowTitle(QStringLiteral("计算器"));
    resize(420, 140);

    expressionEdit_->setObjectName(QStringLiteral("edExpression"));
    expressionEdit_->setPlaceholderText(QStringLiteral("例如 1,200×3+50"));
    resultLabel_->setObjectName(QStringLiteral("lblResult"));
    resultLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultLabel_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    okButton_ = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    okButton_->setObjectName(QStringLiteral("btnOk"));
    okButton_->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CalculatorWindow::take);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("算式(&E)："), expressionEdit_);
    form->addRow(QStringLiteral("结果："), resultLabel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // The signal evaluates the initial text, but an empty initial text emits no change, so
    // evaluate is also called directly to set the label and OK for that case.
    connect(expressionEdit_, &QLineEdit::textChanged, this, [this] { evaluate(); });
    expressionEdit_->setText(expression);
    evaluate();
    expressionEdit_->setFocus();
}

int CalculatorWindow::Execute()
{
    return exec() == QDialog::Accepted ? dialogs::mrOk : dialogs::mrCancel;
}

QString CalculatorWindow::evaluate()
{
    // Blank text is neither an error nor a value: the label is cleared and no message is shown.
    if (expressionEdit_->text().trimmed().isEmpty()) {
        resultLabel_->clear();
        okButton_->setEnabled(false);
        return {};
    }
    try {
        const QString value = CalcExpression::Format(CalcExpression::Evaluate(expressionEdit_->text()));
        resultLabel_->setText(value);
        // Clearing the style sheet undoes the red colour set by the error branch once the text is
        // valid again.
        resultLabel_->setStyleSheet(QString());
        okButton_->setEnabled(true);
        return value;
    } catch (const Exception& e) {
        // The exception's message takes the value's place, so the user sees why the text cannot be
        // taken.
        resultLabel_->setText(e.Message());
        resultLabel_->setStyleSheet(QStringLiteral("color: #b00020;"));
        okButton_->setEnabled(false);
        return {};
    }
}

void CalculatorWindow::take()
{
    // The text is evaluated again rather than read from the label, so an invalid text never closes
    // the dialog and result_ keeps its earlier value.
    const QString value = evaluate();
    if (value.isEmpty())
        return;
    result_ = value;
    accept();
}

} // namespace qrv::workcenter
