/*
 * Builds and runs the options dialog of the document windows: a General tab with four check boxes,
 * and a Display tab whose type list switches between a quantity panel and a money panel, each with
 * auto-zero and thousands boxes and a live example. DoShow loads the values from the server broker
 * and the owner form, draws the examples and takes a snapshot of every check box. btnOKClick
 * compares the boxes with that snapshot and passes only changed settings to write, which collects
 * failures in WriteErrors. InstallOptionsDialog hooks the dialog into TfrmSingle and turns an OK
 * into a TInputOptions.
 */
#include "dialogs/OptionsCF.h"

#include "datamodules/BaseCD.h"
#include "forms/BaseCF.h"
#include "forms/CommandRunner.h"
#include "forms/SingleCF.h"
#include "language/CodeConverter.h"
#include "platform/automation/Variant.h"
#include "platform/dataset/NumberFormat.h"
#include "platform/dialogs/DialogPresenter.h"
#include "server/Brokers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace qrv {

namespace {

// Every caption in this file is UTF-8 source text, and this helper turns it into a QString.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// These two strings are what values() compares and what the server writes receive, including
// inside the number settings XML.
QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// Settings of every program are stored under this program name.
const QString kAllPrograms = QString(20, QLatin1Char('*'));
// Entry name that readSettings asks GetUserDefine for; the answer is the number settings XML.
const QString kNumberSettings = QStringLiteral("NumberFieldsSetting");
// The one value every example label formats; it is large enough to show thousands separators and
// has a decimal digit for the auto-zero setting to pad.
const double kExampleValue = 9999999.9;

// Sets the object name and returns the widget, so creating and naming fit in one expression;
// values() keys its map by these names, so each check box needs a distinct one.
template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// Builds all widgets in code, each parented to the dialog or to one of its tabs.
TfrmOptions::TfrmOptions(QWidget* owner) : TfrmQvDialog(owner)
{
    setObjectName(QStringLiteral("frmOptions"));
    resize(440, 300);
    auto* layout = new QVBoxLayout(this);
    pgMain = named(new QTabWidget(this), "pgMain");
    layout->addWidget(pgMain);

    tsGeneral = named(new QWidget, "tsGeneral");
    pgMain->addTab(tsGeneral, text("常规"));
    auto* general = new QGridLayout(tsGeneral);
    general->setContentsMargins(24, 18, 24, 18);
    chkKeepOnAdd = named(new QCheckBox(text("保存后继续录入下一笔(&N)"), tsGeneral), "chkKeepOnAdd");
    chkFocusPageOne = named(new QCheckBox(text("修改时转至第一页(&F)"), tsGeneral), "chkFocusPageOne");
    chkColorManage = named(new QCheckBox(text("启用颜色管理"), tsGeneral), "chkColorManage");
    chkFastInput = named(new QCheckBox(text("启用模糊输入"), tsGeneral), "chkFastInput");
    lblStart = named(new QLabel(text("(下次开启生效)"), tsGeneral), "lblStart");
    lbl02 = named(new QLabel(text("(下次开启生效)"), tsGeneral), "lbl02");
    for (QLabel* label : {lblStart, lbl02})
        label->setStyleSheet(QStringLiteral("color: #808080;"));
    general->addWidget(chkKeepOnAdd, 0, 0);
    general->addWidget(chkFocusPageOne, 1, 0);
    general->addWidget(chkColorManage, 2, 0);
    general->addWidget(lblStart, 2, 1);
    general->addWidget(chkFastInput, 3, 0);
    general->addWidget(lbl02, 3, 1);
    // Column 2 and row 4 are empty stretch cells that keep the check boxes packed at the top left.
    general->setColumnStretch(2, 1);
    general->setRowStretch(4, 1);

    tsDisplay = named(new QWidget, "tsDisplay");
    pgMain->addTab(tsDisplay, text("显示"));
    auto* display = new QGridLayout(tsDisplay);
    lstType = named(new QListWidget(tsDisplay), "lstType");
    lstType->addItems({text("数值"), text("金额")});
    lstType->setFixedWidth(90);
    lblNumberHint =
        named(new QLabel(text("设定数值（数量）字段和金额字段在画面上的显示方式。"), tsDisplay), "lblNumberHint");
    lblNumberHint->setWordWrap(true);
    // The type list spans rows 0 to 2 of the first column; the hint takes row 0 beside it and the
    // panels take row 1.
    display->addWidget(lstType, 0, 0, 3, 1);
    display->addWidget(lblNumberHint, 0, 1);

    // Builds one format panel and hands its widgets back through the reference parameters. Both
    // panels go into the same grid cell (1, 1) and overlap, so only the one made visible by the
    // type list is seen.
    const auto panel = [&](const char* name, const char* autoZeroName, const char* thousandName,
                           const QString& thousandCaption, const char* groupName, const char* exampleName,
                           QCheckBox*& autoZero, QCheckBox*& thousand, QGroupBox*& group, QLabel*& example) {
        auto* widget = named(new QWidget(tsDisplay), name);
        auto* box = new QVBoxLayout(widget);
        box->setContentsMargins(0, 0, 0, 0);
        autoZero = named(new QCheckBox(text("小数位自动补零(&Z)"), widget), autoZeroName);
        thousand = named(new QCheckBox(thousandCaption, widget), thousandName);
        group = named(new QGroupBox(text("示例"), widget), groupName);
        example = named(new QLabel(group), exampleName);
        example->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        (new QVBoxLayout(group))->addWidget(example);
        box->addWidget(autoZero);
        box->addWidget(thousand);
        box->addWidget(group);
        box->addStretch();
        display->addWidget(widget, 1, 1);
        return widget;
    };
    pnlNumber =
        panel("pnlNumber", "chkNumberAutoZero", "chkNumberThousand", text("使用(,)千位分隔符(&U)"), "grpNumberExample",
              "lblNumberExample", chkNumberAutoZero, chkNumberThousand, grpNumberExample, lblNumberExample);
    pnlMoney =
        panel("pnlMoney", "chkMoneyAutoZero", "chkMoneyThousand", text("使用千位分隔符(,)(&U)"), "grpMoneyExample",
              "lblMoneyExample", chkMoneyAutoZero, chkMoneyThousand, grpMoneyExample, lblMoneyExample);
    display->setRowStretch(2, 1);

    // Hidden; DoCreate takes its first line as the source of the window caption.
    mmoMsg = named(new QPlainTextEdit(text("选项"), this), "mmoMsg");
    mmoMsg->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = named(new QPushButton(text("确定"), this), "btnOK");
    btnOK->setDefault(true);
    btnCancel = named(new QPushButton(text("取消"), this), "btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // Any click on a format box redraws both examples, because drawExamples reads all four boxes
    // directly.
    for (QCheckBox* box : {chkNumberAutoZero, chkNumberThousand, chkMoneyAutoZero, chkMoneyThousand})
        connect(box, &QCheckBox::clicked, this, [this] { drawExamples(); });
    // Row 1 is the money entry; any other row, including -1 when nothing is selected, shows the
    // quantity panel.
    connect(lstType, &QListWidget::currentRowChanged, this, [this](int row) {
        pnlNumber->setVisible(row != 1);
        pnlMoney->setVisible(row == 1);
    });
    // OK runs through RunCommand under a command name; Cancel only sets the modal result and
    // writes nothing.
    connect(btnOK, &QPushButton::clicked, this,
            [this] { RunCommand(QStringLiteral("frmOptions.btnOK"), [this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { SetModalResult(dialogs::mrCancel); });
}

void TfrmOptions::DoCreate()
{
    TfrmQvDialog::DoCreate();
    // The caption is the first line of mmoMsg, converted from UI text.
    QString caption = VarToStr(QvConverter->ConvertUiToText(mmoMsg->toPlainText().section(QLatin1Char('\n'), 0, 0)));
    // Under code page 950 the caption is converted with ToBig5; an empty result keeps the
    // unconverted caption.
    if (QvConverter->SysCodePage() == QLatin1String("950")) {
        const QString big5 = QvConverter->ToBig5(caption);
        if (!big5.isEmpty())
            caption = big5;
    }
    SetCaption(caption);
    // Every creation opens on the first tab with the quantity entry selected and its panel shown.
    pgMain->setCurrentIndex(0);
    lstType->setCurrentRow(0);
    pnlNumber->setVisible(true);
    pnlMoney->setVisible(false);
}

void TfrmOptions::DoShow()
{
    TfrmQvDialog::DoShow();
    // The order matters: readSettings sets the boxes and MoneyDigits, drawExamples needs both, and
    // the snapshot comes last so it holds the loaded values and not the constructor's unchecked
    // state.
    readSettings();
    drawExamples();
    snapshot_ = values();
}

void TfrmOptions::readSettings()
{
    // Every number setting defaults to true; these stand when there is no broker, the call throws
    // or the answer is blank.
    QMap<QString, bool> numbers{{QStringLiteral("QuantityFieldAutoZero"), true},
                                {QStringLiteral("QuantityFieldThousand"), true},
                                {QStringLiteral("MoneyFieldAutoZero"), true},
                                {QStringLiteral("MoneyFieldThousand"), true}};
    // What cannot be read stays at its default.
    if (Brokers)
        try {
            // Asks the server for the number settings of this company, user and program; a blank
            // or whitespace-only answer is not parsed.
            const QString xml = VarToStr(Brokers->CallCounter(
                QStringLiteral("GetUserDefine"),
                VarArrayOf({Brokers->CompanyID, Brokers->UserID, Brokers->ProgramID, kNumberSettings})));
            if (!xml.trimmed().isEmpty())
                ReadNumberSettings(xml, numbers);
        } catch (const std::exception&) {
        }
    chkNumberAutoZero->setChecked(numbers.value(QStringLiteral("QuantityFieldAutoZero")));
    chkNumberThousand->setChecked(numbers.value(QStringLiteral("QuantityFieldThousand")));
    chkMoneyAutoZero->setChecked(numbers.value(QStringLiteral("MoneyFieldAutoZero")));
    chkMoneyThousand->setChecked(numbers.value(QStringLiteral("MoneyFieldThousand")));

    // The input settings come from the owner form. Without a TfrmBase owner each box gets its
    // default: IsColorManage unchecked and the other three checked.
    auto* form = qobject_cast<TfrmBase*>(parentWidget());
    const auto setting = [form](const char* section, const char* key, bool defaultValue) {
        return form ? form->ReadInputSetting(QString::fromLatin1(section), QString::fromLatin1(key), defaultValue)
                    : defaultValue;
    };
    chkFocusPageOne->setChecked(setting("InputSettings001", "IsFocusPageOne", true));
    chkKeepOnAdd->setChecked(setting("InputSettings002", "IsKeepOnAdd", true));
    chkColorManage->setChecked(setting("InputSettings003", "IsColorManage", false));
    chkFastInput->setChecked(setting("InputSettings004", "FastInputEnabled", true));

    // Reset on every show so an earlier lookup does not linger. Only a non-negative digit count
    // replaces 2, and a lookup that throws keeps 2.
    MoneyDigits = 2;
    if (TdmBase* dm = form ? form->BaseModule() : nullptr)
        try {
            const int digits = dm->GetCurrencyDigits(form->Brokers()->GetSysValue(QStringLiteral("SYS003")),
                                                     TCurrencyDigitType::cdtMoney);
            if (digits >= 0)
                MoneyDigits = digits;
        } catch (const std::exception&) {
        }
}

bool TfrmOptions::KeepOnAdd() const
{
    // The getters read the boxes live, so they reflect whatever the user has ticked, saved or not.
    return chkKeepOnAdd->isChecked();
}

bool TfrmOptions::FocusPageOne() const
{
    return chkFocusPageOne->isChecked();
}

bool TfrmOptions::ColorManage() const
{
    return chkColorManage->isChecked();
}

bool TfrmOptions::MoneyAutoZero() const
{
    return chkMoneyAutoZero->isChecked();
}

bool TfrmOptions::MoneyThousand() const
{
    return chkMoneyThousand->isChecked();
}

bool TfrmOptions::QuantityAutoZero() const
{
    return chkNumberAutoZero->isChecked();
}

bool TfrmOptions::QuantityThousand() const
{
    return chkNumberThousand->isChecked();
}

QString TfrmOptions::MoneyFormat() const
{
    // Money uses MoneyDigits decimals, so the format follows the currency found in readSettings.
    return NumberDisplayFormat(MoneyThousand(), MoneyAutoZero(), MoneyDigits);
}

QString TfrmOptions::QuantityFormat() const
{
    // Quantities always use three decimals.
    return NumberDisplayFormat(QuantityThousand(), QuantityAutoZero(), 3);
}

void TfrmOptions::drawExamples()
{
    // Formats kExampleValue with each panel's current format; for example, with auto-zero on, the
    // quantity example shows three decimals and the money example shows MoneyDigits decimals.
    lblNumberExample->setText(dataset::NumberFormat::FormatFloat(QuantityFormat(), kExampleValue));
    lblMoneyExample->setText(dataset::NumberFormat::FormatFloat(MoneyFormat(), kExampleValue));
}

QMap<QString, QString> TfrmOptions::values() const
{
    // Maps the object name of each of the eight check boxes to "True" or "False"; comparing two
    // such maps shows which boxes changed.
    QMap<QString, QString> result;
    for (const QCheckBox* box : {chkKeepOnAdd, chkFocusPageOne, chkColorManage, chkFastInput, chkNumberAutoZero,
                                 chkNumberThousand, chkMoneyAutoZero, chkMoneyThousand})
        result.insert(box->objectName(), boolText(box->isChecked()));
    return result;
}

void TfrmOptions::btnOKClick()
{
    // The result is set before writing, so the dialog ends as OK even when writes fail; clearing
    // the list means WriteErrors holds only this click's failures.
    SetModalResult(dialogs::mrOk);
    WriteErrors.clear();
    const QMap<QString, QString> now = values();
    const auto changed = [&](const QCheckBox* box) {
        return now.value(box->objectName()) != snapshot_.value(box->objectName());
    };
    // ColorManage and FastInput are saved for the current program, the other two for all programs;
    // without a broker the program is empty, and write returns early anyway.
    const QString program = Brokers ? Brokers->ProgramID : QString();
    const struct {
        QCheckBox* box;
        const QString& program;
        const char* path;
    } inputs[] = {{chkKeepOnAdd, kAllPrograms, "InputSettings002/IsKeepOnAdd"},
                  {chkFocusPageOne, kAllPrograms, "InputSettings001/IsFocusPageOne"},
                  {chkColorManage, program, "InputSettings003/IsColorManage"},
                  {chkFastInput, program, "InputSettings004/FastInputEnabled"}};
    for (const auto& input : inputs)
        if (changed(input.box))
            write(input.program, QString::fromLatin1(input.path), boolText(input.box->isChecked()));
    // The four format boxes are saved together as one XML document at path ".", so a change to any
    // one of them rewrites all four values.
    if (changed(chkNumberAutoZero) || changed(chkNumberThousand) || changed(chkMoneyAutoZero) ||
        changed(chkMoneyThousand))
        write(kAllPrograms, QStringLiteral("."),
              QStringLiteral("<NumberFieldsSetting Enabled=\"True\">  <QuantityFieldAutoZero>%1</QuantityFieldAutoZero>"
                             "  <QuantityFieldThousand>%2</QuantityFieldThousand>  <MoneyFieldAutoZero>%3"
                             "</MoneyFieldAutoZero>  <MoneyFieldThousand>%4</MoneyFieldThousand></NumberFieldsSetting>")
                  .arg(boolText(QuantityAutoZero()), boolText(QuantityThousand()), boolText(MoneyAutoZero()),
                       boolText(MoneyThousand())));
    // The snapshot moves to the state just written, so a second OK without edits writes nothing.
    snapshot_ = now;
}

// Calls SetUserDefine with company, user, program, path and value. A non-empty string answer
// counts as an error and is added to WriteErrors, as is the message of a thrown std::exception.
void TfrmOptions::write(const QString& program, const QString& path, const QString& value)
{
    if (!Brokers)
        return;
    // A setting that could not be kept is not worth an interruption: the user sees it next time.
    try {
        const QString error = VarToStr(Brokers->CallCounter(
            QStringLiteral("SetUserDefine"), VarArrayOf({Brokers->CompanyID, Brokers->UserID, program, path, value})));
        if (!error.isEmpty())
            WriteErrors << error;
    } catch (const std::exception& e) {
        WriteErrors << QString::fromUtf8(e.what());
    }
}

void InstallOptionsDialog()
{
    // Each call creates a dialog with the form as owner, shows it modally, and deletes it through
    // the unique_ptr on return. Any result other than OK yields nullopt; OK yields the seven
    // settings in the member order of TInputOptions.
    TfrmSingle::OptionsDialog = [](TfrmSingle& form) -> std::optional<TInputOptions> {
        std::unique_ptr<TfrmOptions> dialog(CreateForm<TfrmOptions>(&form));
        if (dialog->ShowModal() != dialogs::mrOk)
            return std::nullopt;
        return TInputOptions{dialog->KeepOnAdd(),       dialog->FocusPageOne(),  dialog->ColorManage(),
                             dialog->MoneyAutoZero(),   dialog->MoneyThousand(), dialog->QuantityAutoZero(),
                             dialog->QuantityThousand()};
    };
}

} // namespace qrv
