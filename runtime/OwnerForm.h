#pragma once

#include "platform/automation/Variant.h"

#include <QString>
#include <QStringList>

class QObject;

namespace qrv {

class TLayoutGrid;
class TMT_Doc;

namespace dataset {
class ClientDataSet;
}

// The editing state of a document window: data modules stamp audit fields in modify mode and
// treat modify and add alike as being edited.
enum class TEditMode : int { Browse = 0, Modify = 1, Add = 2 };

// What the broker, the data modules and the dialogs may ask of the window that owns them. The
// window chain implements it; everything below the windows reaches its form only through it,
// so those layers run and are tested without a window.
class TOwnerForm {
public:
    virtual ~TOwnerForm() = default;

    // The window's identity as messages and the work centre's windows use it.
    virtual qlonglong WindowHandle() const = 0;
    virtual QString FormCaption() const = 0;
    // Brings a minimised window back before a message is shown over it.
    virtual void RestoreIfMinimized() {}
    // Runs after every coded message the broker shows.
    virtual void AfterMessage() {}

    // Whether element n of the program's rights is granted.
    virtual bool HasPower(int element) const = 0;

    // The lookup combo box conversation: 0 normal, 1 while a combo asks for its parameters,
    // 2 while it returns its result.
    virtual int LookupState() const { return 0; }
    virtual void SetLookupParam(const Variant& /*param*/) {}
    virtual Variant LookupReturn() const { return Variant(); }

    // The document's editing state.
    virtual TEditMode EditMode() const { return TEditMode::Browse; }
    // Asked before a record of the dataset is posted; false refuses the post (the form has told the user why).
    virtual bool CheckBeforeSave(dataset::ClientDataSet& /*dataSet*/) { return true; }
    // Told after the dataset's current record moved.
    virtual void RecordScrolled(dataset::ClientDataSet& /*dataSet*/) {}
    // Shows a text in a panel of the window's status bar (record counters, mode).
    virtual void SetStatusText(int /*panel*/, const QString& /*text*/) {}
    // Progress of a long task over the window: position of max; max 0 ends it.
    virtual void ShowProgress(int /*position*/, int /*max*/, const QString& /*caption*/) {}

    // The window's layout document, the object whose components take its defaults, and the body grid whose
    // drop-down fields take them; none leaves new records and lines as the data module made them.
    virtual TMT_Doc* LayoutDocument() { return nullptr; }
    virtual QObject* LayoutDefaultsContainer() { return nullptr; }
    virtual TLayoutGrid* BodyLayoutGrid() { return nullptr; }

    // The document the window was opened on by another program; while it is set rows are not coloured.
    virtual QString StartKeyText() const { return QString(); }
    // Colour conditions of the rows: whether the window colours them, re-reading the colour rows (by the key of
    // the record just added, or with the window's last condition), and the colour of the current row.
    virtual bool ManagesColors() const { return false; }
    virtual void RequeryRowColors(bool /*byNewKey*/) {}
    virtual void ResetRowColors() {}
    virtual void ApplyColorRow(dataset::ClientDataSet& /*colorRows*/) {}
    // The head grid: its columns changed, and whether the record the dataset stands on is selected in it.
    virtual void RefreshHeadGrid() {}
    virtual bool RowSelected(const dataset::ClientDataSet& /*dataSet*/) const { return false; }
    // Whether a click on a column title sorts by that column.
    virtual bool SortByTitleClick() const { return false; }
    // The number the window shows for the document being added when documents are numbered automatically.
    virtual QString PendingDocumentNumber() const { return QString(); }
    // The items of the window's combo box of that component name ("text<TAB>value"); false when the window
    // has no such combo box.
    virtual bool ComboItems(const QString& /*componentName*/, QStringList& /*items*/) const { return false; }

    // Head-body windows: which page is shown, the body grid's first column, and the body's controls.
    virtual bool BrowsePageShown() const { return false; }
    virtual bool BodyPageVisible() const { return false; }
    virtual void FocusFirstBodyColumn() {}
    virtual void BodyChanged() {}
    // User-defined head fields changed since the last save, and the user-defined fields the body follows.
    virtual bool HeadUdfChanged() const { return false; }
    virtual void ClearHeadUdfChanged() {}
    virtual QStringList UdfFieldsToPropagate() const { return QStringList(); }
    // Sets a published property of one of the window's components ("edTC006", "Color", "clBtnFace"); a
    // component the window does not have is left alone.
    virtual void SetControlProp(const QString& /*component*/, const QString& /*property*/, const QString& /*value*/) {}
};

} // namespace qrv
