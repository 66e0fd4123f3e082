#pragma once

#include "forms/RadicalCF.h"

#include <QKeySequence>
#include <QString>

#include <memory>

class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;
class QToolButton;

namespace qrv {

class TdmBase;
class TFDBGrid;
class TMT_Doc;

namespace dataset {
class ClientDataSet;
}

// The second level of every document window: tool bar, menus and status bar; the edit mode (browse,
// modify, add) and the enabling of every command from that mode, the dataset and the user's rights;
// add, modify, delete, cancel and close; required fields before a record is saved; field-level
// rights; grid layouts; the user's input settings. It works on the TdmBase the root form created.
class TfrmBase : public TfrmRadical {
    Q_OBJECT
public:
    explicit TfrmBase(QWidget* owner = nullptr);
    ~TfrmBase() override;

    TdmBase* BaseModule() const;
    // Where descendants put the document's controls.
    QWidget* ClientArea() const { return client_; }

    QMenuBar* MainMenu = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QStatusBar* Status = nullptr;
    QToolButton *btnAdd = nullptr, *btnQuery = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnPrint = nullptr,
                *btnFirst = nullptr, *btnPrior = nullptr, *btnNext = nullptr, *btnLast = nullptr, *btnReFresh = nullptr;
    QMenu *MenuItem1 = nullptr, *MenuItem11 = nullptr, *MenuItem12 = nullptr;
    QAction *miAdd = nullptr, *miQuery = nullptr, *miEdit = nullptr, *miDelete = nullptr, *miViewItem = nullptr,
            *miFirst = nullptr, *miPrior = nullptr, *miNext = nullptr, *miLast = nullptr, *NG = nullptr,
            *miToolBar = nullptr, *miManager = nullptr, *mnSearch = nullptr, *miExit = nullptr;

    int EditModeValue = 0;
    QString RequiredFields;
    // Field-level rights: two lists governed by the user's rights, two by SYS024.
    QString RightsFieldList1, RightsFieldList2, SysFieldList1, SysFieldList2;
    QString ItemDocumentField;
    bool ItemLookup = true;
    QString LastCondition, LastOrder;
    bool FocusFirstPage = true;
    bool KeepOnAdd = true;
    bool CloseDataOnCancel = false;
    // Command flags from Powers, re-decided per record when rights go by record.
    bool AddFlag = false, QueryFlag = false, ModifyFlag = false, DeleteFlag = false, ConfirmFlag = false,
         UnconfirmFlag = false, PrintFlag = false, ExtraFlag43 = false, ExtraFlag44 = false, FurtherFlag = false;
    bool List1Visible = false, List1ReadOnly = false, List2Visible = false, List2ReadOnly = false;

    void UpdateCommandStates() override;
    virtual void ApplyRights();
    virtual void SetEditMode(int mode);
    virtual void ShowModeText(int kind);
    virtual bool DoAdd();
    virtual bool DoModify();
    virtual bool DoDelete(bool ask);
    virtual bool DoQuery() { return true; }
    virtual bool DoSave() { return false; }
    virtual bool DoCancel(bool ask);
    virtual bool DoExit();
    virtual bool ViewDocument();
    virtual void QueryWith(dataset::ClientDataSet& dataSet, const QString& condition, const QString& order);
    virtual bool RequeryColors(const QString& condition, const QString& order);
    virtual bool RequeryColors();
    virtual void ColorsChanged() {}
    virtual void SaveGridLayouts();
    virtual void LoadGridLayouts();
    virtual void InitForm();
    virtual void SetupForm();
    virtual void AfterConnect();
    virtual void ReadDocumentDescription();

    void SetRequiredFields(const QString& list);
    void AddRequiredFields(const QString& list);
    // Merges a field list into another: sections in first-added order, each field once.
    static QString MergeFieldLists(const QString& held, const QString& added);
    bool ReadInputSetting(const QString& section, const QString& key, bool defaultValue);
    // The form's layout document, fetched from the server on first use.
    TMT_Doc& MT_Doc();

    // A descendant that marked the record as needing no save cancels even when the user declines.
    bool NoSave = false;
    virtual bool SaveNeeded() { return true; }

    // Leaving a date combo: a text of nothing but separators and blanks clears its field.
    void DateFieldDBComboDlgExit(QWidget* control);

    // TOwnerForm
    TEditMode EditMode() const override { return TEditMode(EditModeValue); }
    bool CheckBeforeSave(dataset::ClientDataSet& dataSet) override;
    void RecordScrolled(dataset::ClientDataSet& dataSet) override;
    void SetStatusText(int panel, const QString& text) override;
    QString StatusText(int panel) const;

    void miAddClick();
    void miQueryClick();
    void miEditClick();
    void miDeleteClick();
    void miFirstClick();
    void miPriorClick();
    void miNextClick();
    void miLastClick();
    void miExitClick();
    void miToolBarClick();
    void miManagerClick();
    void miViewItemClick();
    void NGClick();
    void mnSearchClick();
    void MenuItem11Click();

protected:
    // A flat tool button with its caption under the icon, and a menu item, as every command of the window has.
    static QToolButton* NewToolButton(QToolBar* bar, const char* name, const QString& hint, int standardIcon);
    static QAction* NewMenuItem(QMenu* menu, const char* name, const QString& caption,
                                const QKeySequence& shortcut = {});

    void DoCreate() override;
    bool CloseQuery() override;
    void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers) override;
    void KeyF2(int& key, QWidget* control) override;
    void KeyF3(int& key, QWidget* control) override;
    void KeyF4(int& key, QWidget* control) override;
    void ReadSystemParams() override;
    // Runs the quick search over the grid through SearchDialog.
    virtual void ShowSearchDialog(TFDBGrid& grid);

public:
    // The quick search dialog over a grid of a form; the search unit installs it when the library starts (a plain
    // pointer, so that it is set before any initialiser of the library runs).
    static void (*SearchDialog)(TfrmBase& form, TFDBGrid& grid);

protected:
private:
    void buildCommands();
    void applyFieldRights(const QString& list, bool readOnly);
    // The record commands from six elements of Powers: modify, delete, confirm, unconfirm, print at
    // first.., the further command at further.
    void takeRecordFlags(int first, int further);
    void refuseOnReadOnly(int& key, QWidget* control);
    void focusField(dataset::ClientDataSet& dataSet, dataset::Field& field);
    QLabel* panel(int index) const;
    void runCommand(const std::function<void()>& command);

    QWidget* client_ = nullptr;
    std::unique_ptr<TMT_Doc> doc_;
};

} // namespace qrv
