#pragma once

#include "forms/ModuleForm.h"
#include "runtime/OwnerForm.h"
#include "runtime/SmallSet.h"

#include <QString>

namespace qrv {

class TdmRadical;

namespace dataset {
class Field;
}

using TPowers = TSmallSet<64>;

// The data module class of a form: makes the form's data module with the form as owner.
using TDataModuleClass = TdmRadical* (*)(QObject* owner);

// The root of every document window the shell opens through the controller: the form's broker,
// the open with the shell's parameters, the system parameters and the user's rights, the data
// module's connection, the window title, the function keys and the lookups of fields.
class TfrmRadical : public TModuleForm, public TOwnerForm {
    Q_OBJECT
public:
    explicit TfrmRadical(QWidget* owner = nullptr);
    ~TfrmRadical() override;

    // SYS001 and SYS002 of the company.
    int DateKind = 1;
    QString DateSeparator;
    // Command permissions decoded from the user's rights data.
    TPowers Powers;
    TdmRadical* DataModule = nullptr;
    int SqlType = 0;
    int VersionType = 0;
    int ProductId = 3;
    Variant ModuleParam;
    QString ExtraTitle;
    qlonglong ShellWindow = 0;
    QString GroupList;
    QString DatabaseName;
    QString ProfileDir;
    QString ConfigFile;
    QString WorkflowPicture;
    QString ExPower;
    quint8 LookupStateValue = 0;
    bool StandaloneFailed = false;
    Variant LookupParam;
    Variant LookupReturnValue;
    // The shell's switches of named controls: "btnAdd=Y;btnDelete=N".
    QString ControlSwitches;

    bool OpenModule(const Variant& params) override;
    void UpdateCommandStates() override {}

    virtual void KeyF2(int& key, QWidget* control);
    virtual void KeyF3(int& key, QWidget* control);
    virtual void KeyF4(int& key, QWidget* control);
    virtual void KeyF11(int& key, QWidget* control);
    virtual void AfterShow() {}
    virtual void AfterOpen() {}
    virtual void ReadSystemParams();
    virtual void ReadClientConfig();
    virtual int RunProgram(const QString& code, const Variant& parameter);
    virtual QString GetProgramName(const QString& code);
    virtual TDataModuleClass DataModuleClass() const { return nullptr; }

    // The program code of the library file: "KTRV31C.dll" and "libKTRV31C.so" give "KTRV31".
    QString GetProgramID() const;
    // Help key of the active control under the help base ("8112"); base + "0000" by default.
    virtual QString GetHelpKey(const QString& base) const;
    // The help base of the program code, empty when the program has no help book.
    static QString HelpBase(const QString& programId);
    // True inside the shell; answers false for a form running on its own.
    bool IsModule();

    // Decodes "POWER_DATA" into Powers; an empty text grants 15-29 and tells the user (000004).
    void DecodePowers(const QString& powerData);
    static TPowers PowersOf(const QString& powerData);

    // Opens the lookup service for the field and writes the chosen rows back into the target fields
    // (the field itself when targets is empty); several rows fill consecutive records.
    void LookupFields(dataset::Field& field, const QString& targets, bool flag1, bool flag2, const Variant& values,
                      const QString& kind, const QString& table);
    void LookupField(dataset::Field& field, const QString& table, const Variant& values, const QString& kind);
    // The phrase picker for a field: a chosen phrase replaces the field's text.
    void PickPhrase(dataset::Field& field);
    // Every control whose data source has the name of `source` is bound to `source`.
    void RebindDataSource(QObject* source);
    // The combo box conversation: the combo asks for its parameters, then returns its result.
    void GetBaseClassParam(QObject* sender, Variant& params);
    void SetReturn(QObject* sender, const Variant& result);

    QString DisplayToData(const QString& text) const;
    QString DataToDisplay(const QString& text) const;

    // TOwnerForm
    qlonglong WindowHandle() const override;
    QString FormCaption() const override { return Caption(); }
    void RestoreIfMinimized() override;
    bool HasPower(int element) const override { return Powers.Contains(element); }
    int LookupState() const override { return LookupStateValue; }
    void SetLookupParam(const Variant& param) override { LookupParam = param; }
    Variant LookupReturn() const override { return LookupReturnValue; }
    void SetControlProp(const QString& component, const QString& property, const QString& value) override;

protected:
    void DoCreate() override;
    void DoShow() override;
    void DoClose(TCloseAction& action) override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
    void FormKeyPress(QChar& key) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The function keys F1-F4 and F11 of the root; true when the key was one of them.
    bool RootKeyDown(int& key, Qt::KeyboardModifiers modifiers);
    void ShowHelp();
    void ApplyControlSwitches();

private:
    void runStandalone();
    void repaintShell();
    void closeOnce();
    bool closing_ = false;
};

} // namespace qrv
