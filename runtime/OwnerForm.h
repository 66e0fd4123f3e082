#pragma once

#include "platform/automation/Variant.h"

#include <QString>

namespace qrv {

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
};

} // namespace qrv
