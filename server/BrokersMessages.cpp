/*
 * Fetches coded message texts from the work centre's catalogue and shows them. ShowMsg converts
 * the text for the interface, pads it and formats in the arguments. It then picks a dialog kind
 * and a set of buttons from the message type, gives the buttons Chinese captions unless the client
 * is English, and shows the request through the current dialog presenter. Afterwards it may abort
 * for a refused warning and tells the owner the message is done.
 */
#include "server/Brokers.h"

#include "language/CodeConverter.h"
#include "language/LanguageTable.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/os/CodePage.h"
#include "runtime/Format.h"

namespace qrv {

namespace {

using dialogs::MessageKind;

struct TypeDialog {
    MessageKind kind;
    QList<int> buttons;
};

// An unknown type gives a custom dialog with only OK. "W" and "C" give the same dialog.
TypeDialog DialogOfType(const QString& type)
{
    using namespace dialogs;
    if (type == QLatin1String("E"))
        return {MessageKind::Error, {mrOk}};
    if (type == QLatin1String("I"))
        return {MessageKind::Information, {mrOk}};
    if (type == QLatin1String("W") || type == QLatin1String("C"))
        return {MessageKind::Warning, {mrOk, mrCancel}};
    if (type == QLatin1String("Q"))
        return {MessageKind::Confirmation, {mrOk, mrCancel}};
    if (type == QLatin1String("D"))
        return {MessageKind::Warning, {mrYes, mrNo, mrCancel}};
    if (type == QLatin1String("T"))
        return {MessageKind::Error, {mrYes, mrNo, mrCancel, mrYesToAll}};
    return {MessageKind::Custom, {mrOk}};
}

// An unknown button name gives an empty caption, so that button keeps its standard caption.
QString ChineseCaption(const QString& buttonName)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("Yes"), QStringLiteral("是(&Y)")},
        {QStringLiteral("No"), QStringLiteral("否(&N)")},
        {QStringLiteral("OK"), QStringLiteral("确定")},
        {QStringLiteral("Cancel"), QStringLiteral("取消")},
        {QStringLiteral("Abort"), QStringLiteral("中断(&A)")},
        {QStringLiteral("Retry"), QStringLiteral("重试(&R)")},
        {QStringLiteral("Ignore"), QStringLiteral("忽略(&I)")},
        {QStringLiteral("All"), QStringLiteral("全部(&A)")},
        {QStringLiteral("NoToAll"), QStringLiteral("全否(&o)")},
        {QStringLiteral("YesToAll"), QStringLiteral("全是(&A)")},
        {QStringLiteral("Help"), QStringLiteral("帮助(&H)")},
    };
    return captions.value(buttonName);
}

} // namespace

QString TBrokers::GetMessage(const QString& type, const QString& code)
{
    // Without a work centre the message text is empty, and the dialog then shows only the
    // formatted arguments.
    if (!VarIsDispatch(WorkCenter))
        return {};
    return VarToStr(OleCall(WorkCenter, QStringLiteral("GetMessage"), {type, code}));
}

int TBrokers::ShowMsg(const QString& type, const QString& code, const QVariantList& args, int /*codePage*/, bool abort,
                      int defaultButton)
{
    // Type "T" reads the catalogue text of type "E", adds a question about carrying on, and shows
    // Yes, No, Cancel and YesToAll.
    const bool question = type == QLatin1String("T");
    const quint8 mode = conversionMode();
    QString text = convertMessage(GetMessage(question ? QStringLiteral("E") : type, code));
    // On a 950 client or system code page, four spaces are appended before the arguments are
    // formatted in.
    if (ClientCodePage() == QLatin1String("950") || (Converter && Converter->SysCodePage() == QLatin1String("950")))
        text += QLatin1String("    ");
    text = Format(text + QLatin1Char(' '), args);
    if (question)
        text += QLatin1String("\r\n") + convertMessage(QStringLiteral("是否继续?"));

    // The dialog.
    if (mode != 0 || os::CodePage::SystemAnsi() != 936)
        text += QLatin1String("      ");
    const TypeDialog dialog = DialogOfType(type);
    dialogs::MessageBoxRequest request;
    request.caption = Owner ? Owner->FormCaption() : QString();
    request.text = text;
    request.kind = dialog.kind;
    // The default button is matched by name, so a default that is not in the type's button list
    // marks no button.
    const QString defaultName = dialogs::StandardButton(defaultButton).name;
    const bool english = ClientCodePage() == QLatin1String("437");
    for (int result : dialog.buttons) {
        dialogs::MessageButton button = dialogs::StandardButton(result);
        const QString caption = ChineseCaption(button.name);
        if (!english && !caption.isEmpty())
            button.caption = mode == 2 ? GbToBig5(caption) : caption;
        button.isDefault = button.name == defaultName;
        request.buttons.append(button);
    }
    request.fontName = QStringLiteral("SimSun");
    // Modes 2 and 3 use charset 136, and every other mode uses 134.
    request.charset = (mode == 2 || mode == 3) ? 136 : 134;
    const int result = dialogs::DialogPresenter::Current().ShowMessage(request);

    // Only type "W" aborts, and only when abort is set. Type "C" shows the same buttons but never
    // aborts.
    if (type == QLatin1String("W") && result != dialogs::mrOk && abort)
        Abort();
    if (Owner)
        Owner->AfterMessage();
    return result;
}

} // namespace qrv
