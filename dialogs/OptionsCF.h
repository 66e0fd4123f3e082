#pragma once

#include "forms/QvDialog.h"

#include <QMap>
#include <QString>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace qrv {

// The user's input and display preferences for document programs. They live on the application server per
// company, user and program; the dialog reads them when it is shown and writes back only what was changed.
class TfrmOptions : public TfrmQvDialog {
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget* owner = nullptr);

    QTabWidget* pgMain;
    QWidget *tsGeneral, *tsDisplay;
    QCheckBox *chkKeepOnAdd, *chkFocusPageOne, *chkColorManage, *chkFastInput;
    QLabel *lblStart, *lbl02;
    QListWidget* lstType;
    QLabel* lblNumberHint;
    QWidget *pnlNumber, *pnlMoney;
    QCheckBox *chkNumberAutoZero, *chkNumberThousand, *chkMoneyAutoZero, *chkMoneyThousand;
    QGroupBox *grpNumberExample, *grpMoneyExample;
    QLabel *lblNumberExample, *lblMoneyExample;
    QPushButton *btnOK, *btnCancel;
    QPlainTextEdit* mmoMsg;

    bool KeepOnAdd() const;
    bool FocusPageOne() const;
    bool ColorManage() const;
    bool MoneyAutoZero() const;
    bool MoneyThousand() const;
    bool QuantityAutoZero() const;
    bool QuantityThousand() const;

    // Decimals of money in the example: the company currency's when the owner is a document window.
    int MoneyDigits = 2;
    QString MoneyFormat() const;
    QString QuantityFormat() const;
    // What the server answered to the writes of the last OK; the user is not bothered with them.
    QStringList WriteErrors;

    void btnOKClick();

protected:
    void DoCreate() override;
    void DoShow() override;

private:
    void readSettings();
    void drawExamples();
    QMap<QString, QString> values() const;
    void write(const QString& program, const QString& path, const QString& value);

    QMap<QString, QString> snapshot_;
};

// Makes the options menu of the document windows open this dialog.
void InstallOptionsDialog();

} // namespace qrv
