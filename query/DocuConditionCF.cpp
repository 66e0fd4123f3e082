/*
 * Builds a small modal dialog holding one scheme-name field and OK/Cancel buttons. AskName creates
 * it, shows it modally, reads the typed name and frees the dialog before returning. The buttons
 * only set the modal result. AskName then checks that result against mrOk: if it matches, it
 * returns a two-item list of the name and "0"; otherwise it returns a one-item list holding an
 * empty string.
 */
#include "query/DocuConditionCF.h"

#include "platform/dialogs/DialogPresenter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qrv {

TfrmDocuCondition::TfrmDocuCondition(QWidget* owner) : TfrmQvDialog(owner)
{
    setObjectName(QStringLiteral("frmDocuCondition"));
    setWindowFlag(Qt::Dialog);
    resize(300, 100);
    auto* layout = new QVBoxLayout(this);
    auto* line = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("方案名"), this);
    edConName = new QLineEdit(this);
    edConName->setObjectName(QStringLiteral("edConName"));
    // The server keeps at most 20 characters of a scheme name.
    edConName->setMaxLength(20);
    label->setBuddy(edConName);
    line->addWidget(label);
    line->addWidget(edConName);
    layout->addLayout(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // The buttons only record the modal result, and ShowModal in AskName returns it.
    connect(btnOk, &QPushButton::clicked, this, [this] { SetModalResult(dialogs::mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(dialogs::mrCancel); });
}

QStringList TfrmDocuCondition::AskName(QWidget* owner)
{
    auto* dialog = CreateForm<TfrmDocuCondition>(owner);
    if (owner)
        dialog->SetCaption(owner->windowTitle());
    const bool confirmed = dialog->ShowModal() == dialogs::mrOk;
    // The text is read before the dialog is freed, since edConName belongs to the dialog.
    const QString name = dialog->edConName->text();
    TForm::Free(dialog);
    // A confirmed but empty name still gives two items, so the list size alone tells confirm from
    // cancel.
    return confirmed ? QStringList{name, QStringLiteral("0")} : QStringList{QString()};
}

} // namespace qrv
