/*
 * Carries a document window through its life: creation makes the data module and, outside the
 * shell, opens the form itself with a test login. OpenModule takes the shell's parameter array,
 * fills the broker's identity, attaches it, reads system values and rights, converts and
 * translates the window's texts and sets the title. ReadSystemParams connects the data module and
 * decodes the user's powers only when that connection succeeds. A failed standalone start turns
 * into a deferred close from paintEvent, and moves or resizes ask the shell's window to repaint.
 */
#include "forms/RadicalCF.h"

#include "config/CadrelleINI.h"
#include "datamodules/RadicalCD.h"
#include "datamodules/SocketConnection.h"
#include "forms/BoundControls.h"
#include "language/CodeConverter.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dialogs/DialogPresenter.h"
#include "platform/os/System.h"
#include "platform/widgets/NamedProperty.h"
#include "server/Brokers.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <QToolTip>

namespace qrv {

namespace {

// The test login a form running on its own opens with.
const char* const kStandaloneUser = "DS";
const char* const kStandaloneCompany = "DEMO";

} // namespace

TfrmRadical::TfrmRadical(QWidget* owner) : TModuleForm(owner)
{
    // The broker gets this form as its owner and shares the form's converter; the destructor
    // clears the owner again.
    Brokers()->Owner = this;
    Brokers()->Converter = QvConverter;
}

TfrmRadical::~TfrmRadical()
{
    // The data module is not a component of the form's tree (the form's language packages and
    // layout document never reach into it); it goes while the broker it uses still exists.
    delete DataModule;
    DataModule = nullptr;
    // The owner is cleared only while a broker is still there, so it does not keep pointing at a
    // destroyed form.
    if (Brokers())
        Brokers()->Owner = nullptr;
}

void TfrmRadical::DoCreate()
{
    TModuleForm::DoCreate();
    // OpenModule applies the language itself after the captions are converted, so the show step
    // must not apply it again.
    ApplyLanguageAtShow = false;
    // Default powers until DecodePowers replaces them: elements 0-14 and 22-59, so e.g. 37 is
    // granted and 15 is not.
    Powers = TPowers::Range(0, 14) + TPowers::Range(22, 59);
    Rights = TRights::Range(0, 8);
    StartKey.clear();
    StartAction = 0;
    // The data module is made once, with no owner, so it stays outside the form's component tree;
    // the destructor deletes it.
    if (TDataModuleClass create = DataModuleClass(); create && !DataModule)
        DataModule = create(nullptr);
    // Outside the shell the form opens itself right away during creation.
    if (!IsModule())
        runStandalone();
    ClearImeNames();
    LookupStateValue = 0;
}

void TfrmRadical::runStandalone()
{
    try {
        // Any failure here, whether the automation object, its Connect or OpenModule, lands in the
        // catch.
        Brokers()->WorkCenter = CreateOleObject(QStringLiteral("LumetraWorkCenter.Manager"));
        OleCall(Brokers()->WorkCenter, QStringLiteral("Connect"));
        const QString user = QString::fromLatin1(kStandaloneUser);
        const QString company = QString::fromLatin1(kStandaloneCompany);
        if (!OpenModule(VarArrayOf({user, company, company, 0, Variant()})))
            throw Exception(QStringLiteral("OpenModule failed"));
    } catch (const std::exception& e) {
        dialogs::ShowError(QString::fromUtf8(e.what()), QStringLiteral("Error!!"));
        // No close happens during creation; the flag and update() lead paintEvent to queue
        // closeOnce once the window paints.
        StandaloneFailed = true;
        update();
    }
}

bool TfrmRadical::IsModule()
{
    // A known module file decides by its suffix: anything but an .exe, in any letter case, counts
    // as a module loaded by the shell.
    if (!ModuleFileName.isEmpty())
        return QFileInfo(ModuleFileName).suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) != 0;
    // The desktop host marks itself; the suite's own shell lives in a LUMETRA folder.
    if (qApp && qApp->property("qrvShellHost").toBool())
        return true;
    const QString executable = QCoreApplication::applicationFilePath();
    if (executable.toUpper().contains(QLatin1String("LUMETRA")))
        return true;
    // A standalone run records the executable's name, which GetProgramID and Ctrl+Alt+V then use;
    // later calls answer from this name's suffix.
    ModuleFileName = QFileInfo(executable).fileName();
    return false;
}

QString TfrmRadical::GetProgramID() const
{
    QString name = QFileInfo(ModuleFileName).fileName();
    // A shared object of this platform carries the "lib" prefix the program code does not have.
    if (name.startsWith(QLatin1String("lib")) && name.size() > 3 && name.at(3).isUpper())
        name = name.mid(3);
    // From the first dot the scan walks back to the last digit before it: "KTRV31C.dll" has its
    // dot at 7, skips 'C' and stops on '1' at 5, giving "KTRV31". A name without a dot, or without
    // a digit before it, gives an empty code.
    qsizetype position = name.indexOf(QLatin1Char('.'));
    if (position < 0)
        return {};
    while (position >= 0 && !name.at(position).isDigit())
        --position;
    return position < 0 ? QString() : name.left(position + 1).toUpper();
}

bool TfrmRadical::OpenModule(const Variant& params)
{
    // The window stays hidden while it opens.
    hide();
    // Standalone, ModuleParam is four empty values; in the shell it is element 4 of the
    // parameters, which need a high bound above 3. Otherwise message 000038 is shown and a close
    // is queued, while the open goes on with the parameters as given.
    if (!IsModule()) {
        ModuleParam = VarArrayOf({Variant(), Variant(), Variant(), Variant()});
    } else if (VarIsArray(params) && VarArrayHighBound(params, 1) > 3) {
        ModuleParam = VarArrayGet(params, 4);
    } else {
        Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000038"), {});
        QTimer::singleShot(0, this, [this] { closeOnce(); });
    }
    VersionType = Brokers()->VersionType();
    try {
        ProductId = Brokers()->ProductID();
    } catch (const std::exception&) {
        ProductId = 3;
    }
    ReadClientConfig();
    // User, company and database are on the broker before Attach, and ReadSysInfo runs before
    // ReadSystemParams, which reads SYS001 and SYS002 through the broker.
    Brokers()->UserID = VarToStr(VarArrayGet(params, 0));
    Brokers()->CompanyID = VarToStr(VarArrayGet(params, 1));
    Brokers()->Database = VarToStr(VarArrayGet(params, 2));
    Brokers()->ProgramID = GetProgramID().toUpper();
    Brokers()->Attach();
    Brokers()->ReadSysInfo();
    ReadSystemParams();

    // Captions are converted once per form, even if OpenModule runs again.
    if (!CaptionsConverted) {
        QvConverter->ConvertCaption(this);
        CaptionsConverted = true;
    }
    ApplyLanguage(this, true);
    if (DataModule) {
        // Audit labels are set on every client dataset of the data module before its language
        // packages are applied.
        if (TdmRadical* dm = DataModule) {
            for (dataset::ClientDataSet* dataSet : dm->findChildren<dataset::ClientDataSet*>())
                dm->SetAuditLabels(*dataSet);
            ApplyLanguageBelow(dm, true);
            // Grid titles and messages name fields by their labels, which the data module wrote in GB.
            if (QvConverter->DisplayKind() == 2)
                for (dataset::ClientDataSet* dataSet : dm->findChildren<dataset::ClientDataSet*>())
                    for (dataset::Field* field : dataSet->Fields())
                        field->SetDisplayLabel(QvConverter->TextToUi(field->DisplayLabel()));
        }
    }
    // The title is the program name followed by the QRV002 system value in brackets, e.g.
    // "Orders[Main]".
    SetCaption(Brokers()->ProgramName + QLatin1Char('[') + Brokers()->GetSysValue(QStringLiteral("QRV002")) +
               QLatin1Char(']'));
    QvConverter->TranslateComponents(this);
    AfterOpen();
    // Element 3 is the shell's window handle, which repaintShell later looks up.
    ShellWindow = VarArrayGet(params, 3).toLongLong();
    // Only a non-blank first program attribute replaces ExtraTitle, and it is stored trimmed.
    if (!Brokers()->ProgramAttr1.trimmed().isEmpty())
        ExtraTitle = Brokers()->ProgramAttr1.trimmed();
    DatabaseName = Brokers()->Database;
    // Answers true on every path that does not throw, including the one that queued a close.
    return true;
}

void TfrmRadical::ReadClientConfig()
{
    const TCadrelleIniC config;
    ProfileDir = config.ProfileDir();
    ConfigFile = config.ConfigFile();
    WorkflowPicture = config.CreateGifBeforeSend();
}

void TfrmRadical::ReadSystemParams()
{
    bool number = false;
    // A SYS001 that is not a whole number falls back to 1.
    DateKind = Brokers()->GetSysValue(QStringLiteral("SYS001")).toInt(&number);
    if (!number)
        DateKind = 1;
    DateSeparator = Brokers()->GetSysValue(QStringLiteral("SYS002"));
    // Without a data module, or when its Connect fails, the powers keep the DoCreate defaults and
    // SqlType stays as it was.
    if (!DataModule)
        return;
    // The data module gets the form's broker before Connect.
    DataModule->Brokers = Brokers();
    if (!DataModule->Connect())
        return;
    // USER_GROUP goes to the broker, the other server values stay on the form, and POWER_DATA
    // replaces Powers.
    Brokers()->UserGroup = Brokers()->ServerValue(QStringLiteral("USER_GROUP"));
    GroupList = Brokers()->ServerValue(QStringLiteral("GROUP_LIST"));
    ExPower = Brokers()->ServerValue(QStringLiteral("EX_POWER"));
    DecodePowers(Brokers()->ServerValue(QStringLiteral("POWER_DATA")));
    // The date settings reach the data module only after a successful connection.
    DataModule->DateKind = DateKind;
    DataModule->DateSeparator = DateSeparator;
    // SqlType comes from asking the data module's application server WhatIs with SQLTYPE.
    SqlType = VarToInt(OleCall(DataModule->AppServer, QStringLiteral("WhatIs"), {QStringLiteral("SQLTYPE")}));
}

TPowers TfrmRadical::PowersOf(const QString& powerData)
{
    // Starts from elements 0-14 plus 37 and adds more from the comma-separated data. Elements 1
    // and 2 grant 30 and 31 when exactly "Y" or "y". Element 3 is read by character: e.g.
    // "NYNNNNR" grants 38 for its 'Y' at 2 and 34 for its 'R' at 7. Missing elements or characters
    // grant nothing.
    TPowers powers = TPowers::Range(0, 14);
    powers.Include(37);
    const QStringList list = powerData.split(QLatin1Char(','));
    const auto element = [&list](int i) { return i < list.size() ? list.at(i) : QString(); };
    // Character n (counted from 1) of list element i.
    const auto at = [&element](int i, int n) {
        const QString text = element(i);
        return n <= text.size() ? text.at(n - 1) : QChar();
    };
    const auto yes = [](const QString& text) { return text == QLatin1String("Y") || text == QLatin1String("y"); };
    if (yes(element(1)))
        powers.Include(30);
    if (yes(element(2)))
        powers.Include(31);
    // Characters 2-6 map to 38-42.
    for (int n = 2; n <= 6; ++n)
        if (at(3, n) == QLatin1Char('Y'))
            powers.Include(38 + n - 2);
    // Characters 7 and 8 grant 32 or 33 for 'Y' and 34 or 35 for 'R'; only uppercase counts in
    // element 3 onwards.
    if (at(3, 7) == QLatin1Char('Y'))
        powers.Include(32);
    else if (at(3, 7) == QLatin1Char('R'))
        powers.Include(34);
    if (at(3, 8) == QLatin1Char('Y'))
        powers.Include(33);
    else if (at(3, 8) == QLatin1Char('R'))
        powers.Include(35);
    if (at(3, 9) == QLatin1Char('Y'))
        powers.Include(36);
    // Characters 10-12 map to 43-45.
    for (int n = 10; n <= 12; ++n)
        if (at(3, n) == QLatin1Char('Y'))
            powers.Include(43 + n - 10);
    // Elements 4 and 5 give seven flags each: 46-52 and 53-59.
    for (int n = 1; n <= 7; ++n) {
        if (at(4, n) == QLatin1Char('Y'))
            powers.Include(46 + n - 1);
        if (at(5, n) == QLatin1Char('Y'))
            powers.Include(53 + n - 1);
    }
    return powers;
}

void TfrmRadical::DecodePowers(const QString& powerData)
{
    // Empty rights data grants 15-29 only and shows message 000004; otherwise the decoded set
    // replaces the defaults entirely.
    if (powerData.isEmpty()) {
        Powers = TPowers::Range(15, 29);
        Brokers()->ShowMsg(QStringLiteral("E"), QStringLiteral("000004"), {});
        return;
    }
    Powers = PowersOf(powerData);
}

int TfrmRadical::RunProgram(const QString& code, const Variant& parameter)
{
    Variant result;
    // The broker's answer is returned; the result variant is discarded.
    return Brokers()->RunProgram(code, parameter, true, result, VarArrayOf({0, 0, QString()}));
}

QString TfrmRadical::GetProgramName(const QString& code)
{
    return Brokers()->GetProgramName(code);
}

qlonglong TfrmRadical::WindowHandle() const
{
    return qlonglong(winId());
}

void TfrmRadical::RestoreIfMinimized()
{
    if (isMinimized())
        showNormal();
}

void TfrmRadical::KeyF2(int& /*key*/, QWidget* /*control*/) {}
void TfrmRadical::KeyF3(int& /*key*/, QWidget* /*control*/) {}
void TfrmRadical::KeyF4(int& /*key*/, QWidget* /*control*/) {}
void TfrmRadical::KeyF11(int& /*key*/, QWidget* /*control*/) {}

void TfrmRadical::DoShow()
{
    TModuleForm::DoShow();
    // A minimized window is restored before AfterShow, then raised and activated.
    if (isMinimized())
        showNormal();
    AfterShow();
    raise();
    activateWindow();
}

void TfrmRadical::DoClose(TCloseAction& action)
{
    TModuleForm::DoClose(action);
    // The data module's connections close after the base close step has run.
    if (DataModule)
        DataModule->CloseConnections();
}

void TfrmRadical::closeOnce()
{
    // closing_ keeps Close from being entered again while it is still running.
    if (closing_)
        return;
    closing_ = true;
    Close();
    closing_ = false;
}

void TfrmRadical::paintEvent(QPaintEvent* event)
{
    TModuleForm::paintEvent(event);
    // Each paint after a failed standalone start queues a close instead of calling it, so the
    // close never runs inside the paint event.
    if (StandaloneFailed)
        QTimer::singleShot(0, this, [this] { closeOnce(); });
}

void TfrmRadical::repaintShell()
{
    // The shell's window is outside this process's widgets; nothing of ours paints over it.
    if (ShellWindow != 0)
        if (QWidget* shell = QWidget::find(WId(ShellWindow)))
            shell->update();
}

void TfrmRadical::moveEvent(QMoveEvent* event)
{
    TModuleForm::moveEvent(event);
    repaintShell();
}

void TfrmRadical::resizeEvent(QResizeEvent* event)
{
    TModuleForm::resizeEvent(event);
    repaintShell();
}

QString TfrmRadical::DisplayToData(const QString& text) const
{
    return VarToStr(QvConverter->ConvertUiToData(text));
}

void TfrmRadical::SetControlProp(const QString& component, const QString& property, const QString& value)
{
    // An unknown component name is ignored.
    if (QObject* target = findChild<QObject*>(component))
        SetPropValue(target, property, value);
}

QString TfrmRadical::DataToDisplay(const QString& text) const
{
    return VarToStr(QvConverter->ConvertDataToUi(text));
}

void TfrmRadical::ApplyControlSwitches()
{
    // Entries are "name=value"; entries without '=', unknown names and components without Enabled
    // are skipped, and any value but "Y" disables, e.g. "btnDelete=N".
    for (const QString& entry : ControlSwitches.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        QObject* component = findChild<QObject*>(entry.left(equals).trimmed());
        if (component && IsPublishedProp(component, QStringLiteral("Enabled")))
            SetOrdProp(component, QStringLiteral("Enabled"), entry.mid(equals + 1).trimmed() == QLatin1String("Y"));
    }
}

void TfrmRadical::RebindDataSource(QObject* source)
{
    auto* dataSource = qobject_cast<dataset::DataSource*>(source);
    if (!dataSource)
        return;
    for (QObject* component : OwnedComponents(this)) {
        dataset::DataSource* current = BoundDataSource(component);
        // Only a different data source with the same name is replaced; controls already on source,
        // or on a source of another name, stay as they are.
        if (current && current != dataSource && current->objectName() == dataSource->objectName())
            SetBoundDataSource(component, dataSource);
    }
}

} // namespace qrv
