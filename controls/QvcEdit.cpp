/*
 * Implements the data-aware edit, its button variant and the data-aware combo boxes, and publishes
 * their properties to the registry. TQvDBEdit follows a FieldDataLink: the link pushes record
 * changes into showField, and typing marks the link modified. Keys that change the text first put
 * the record into edit, and Enter or leaving the edit posts the text through OnUpdateData.
 * TQvBtnDBEdit adds a glyph button, placed as a follower of the bound label, that runs OnDialog or
 * an F2 lookup. TQvDBComboBox maps shown items to stored values and writes the picked value to the
 * field.
 */
#include "controls/QvcEdit.h"

#include "controls/ControlErrors.h"
#include "controls/F2LookupEvent.h"
#include "controls/GSpdBtn.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/ForcedAssignment.h"
#include "platform/widgets/PropertyRegistry.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QTimer>
#include <QWheelEvent>

namespace qrv {

namespace {

bool is(const QString& n, const char* name)
{
    return n == QLatin1String(name);
}

std::optional<TPublishedProp> labelledProp(QObject* o, const QString& n)
{
    // Several control types share this lookup, so an object without a bound label answers nullopt.
    auto* control = dynamic_cast<TLabelledControl*>(o);
    if (!control)
        return std::nullopt;
    TBoundLabel* label = &control->BoundLabel();
    if (is(n, "caption"))
        return StringProp([label] { return label->Caption(); }, [label](const QString& v) { label->SetCaption(v); });
    if (is(n, "labelposition")) {
        TPublishedProp p;
        p.kind = TPropKind::Enumeration;
        // The names follow the indices 0 to 3 that the setter accepts; any other number is
        // ignored.
        p.enumNames = {QStringLiteral("lpAbove"), QStringLiteral("lpBelow"), QStringLiteral("lpLeft"),
                       QStringLiteral("lpRight")};
        p.get = [label] { return QVariant(qint64(label->Position())); };
        p.set = [label](const QVariant& v) {
            const qint64 n = v.toLongLong();
            if (n >= 0 && n <= 3)
                label->SetPosition(TLabelPosition(n));
        };
        return p;
    }
    if (is(n, "labelspacing"))
        return IntProp([label] { return qint64(label->Spacing()); }, [label](qint64 v) { label->SetSpacing(int(v)); });
    return std::nullopt;
}

std::optional<TPublishedProp> dbEditProp(QObject* o, const QString& n)
{
    auto* e = static_cast<TQvDBEdit*>(o);
    if (is(n, "datafield"))
        return StringProp([e] { return e->DataField(); }, [e](const QString& v) { e->SetDataField(v); });
    if (is(n, "readonly"))
        return BoolProp([e] { return e->ReadOnly(); }, [e](bool v) { e->SetReadOnly(v); });
    // Names the edit does not know fall back to the bound label's properties.
    return labelledProp(o, n);
}

std::optional<TPublishedProp> btnEditProp(QObject* o, const QString& n)
{
    auto* e = static_cast<TQvBtnDBEdit*>(o);
    if (is(n, "buttonspacing"))
        return IntProp([e] { return qint64(e->ButtonSpacing()); }, [e](qint64 v) { e->SetButtonSpacing(int(v)); });
    if (is(n, "glyphindex"))
        return IntProp([e] { return qint64(e->GlyphIndex()); }, [e](qint64 v) { e->SetGlyphIndex(int(v)); });
    if (is(n, "buttonhint"))
        return StringProp([e] { return e->ButtonHint(); }, [e](const QString& v) { e->SetButtonHint(v); });
    return std::nullopt;
}

std::optional<TPublishedProp> dbComboProp(QObject* o, const QString& n)
{
    auto* c = static_cast<TQvDBComboBox*>(o);
    if (is(n, "datafield"))
        return StringProp([c] { return c->DataField(); }, [c](const QString& v) { c->SetDataField(v); });
    if (is(n, "items"))
        return StringsProp([c] { return c->MappedItems(); }, [c](const QStringList& v) { c->SetMappedItems(v); });
    if (is(n, "readonly"))
        return BoolProp([c] { return c->ReadOnly(); }, [c](bool v) { c->SetReadOnly(v); });
    return labelledProp(o, n);
}

const TPropRegistration dbEditRegistration(TQvDBEdit::staticMetaObject, &dbEditProp);
const TPropRegistration btnEditRegistration(TQvBtnDBEdit::staticMetaObject, &btnEditProp);
const TPropRegistration dbComboRegistration(TQvDBComboBox::staticMetaObject, &dbComboProp);
// The plain combo box publishes only the label properties.
const TPropRegistration comboRegistration(TQvComboBox::staticMetaObject, &labelledProp);

// Keys that change the text of an edit: they need the record in edit first.
bool changesText(const QKeyEvent* event)
{
    // Clipboard and undo shortcuts count as changes even though they carry no text.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        return true;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        return true;
    const QString text = event->text();
    // Example: a plain "a" counts, but Ctrl+A is excluded even though it may carry text.
    return !text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

} // namespace

// ---- TQvDBEdit ----

TQvDBEdit::TQvDBEdit(QWidget* parent) : QLineEdit(parent), label_(new TBoundLabel(this))
{
    link_.OnDataChange = [this] { showField(); };
    // Activity and edit-state changes of the link can change whether the edit may be typed into.
    link_.OnActiveChange = [this] { updateReadOnly(); };
    link_.OnEditingChange = [this] { updateReadOnly(); };
    link_.OnUpdateData = [this] {
        if (dataset::Field* f = link_.Field())
            f->SetText(text());
    };
    link_.OnFocusControl = [this] { setFocus(Qt::OtherFocusReason); };
    // textEdited fires only on user changes, never on setText, so showing a field does not mark
    // the link modified.
    connect(this, &QLineEdit::textEdited, this, [this] { link_.Modified(); });
    updateReadOnly();
}

void TQvDBEdit::SetDataSource(dataset::DataSource* source)
{
    link_.SetDataSource(source);
    updateReadOnly();
    showField();
}

void TQvDBEdit::SetDataField(const QString& name)
{
    link_.SetFieldName(name);
    updateReadOnly();
}

void TQvDBEdit::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    link_.SetReadOnly(readOnly);
    updateReadOnly();
}

bool TQvDBEdit::HasDataSet() const
{
    return link_.DataSet() != nullptr;
}

bool TQvDBEdit::ForceFieldText(const QString& text)
{
    return dataset::ForcedAssignment::Assign(link_.Field(), text, true);
}

void TQvDBEdit::showField()
{
    updateReadOnly();
    // Pending typed text is not overwritten by the record's value.
    if (link_.IsModified())
        return;
    const dataset::Field* f = link_.Field();
    QString shown;
    // A row that cannot be read shows nothing rather than stopping the paint of the window.
    RunGuarded([&] {
        if (f)
            shown = hasFocus() ? f->Text() : f->DisplayText();
    });
    if (shown != text()) {
        setText(shown);
        // A long text shown, not typed, reads from its beginning.
        if (!hasFocus())
            setCursorPosition(0);
    }
}

void TQvDBEdit::updateReadOnly()
{
    const dataset::Field* f = link_.Field();
    // The edit is read-only when the flag is set, no field is linked, or the link or its data set
    // refuses changes.
    QLineEdit::setReadOnly(readOnly_ || !f || !link_.CanModify() || !link_.DataSet()->CanModify());
}

bool TQvDBEdit::startEditing()
{
    updateReadOnly();
    if (isReadOnly())
        return false;
    bool editing = false;
    // An exception from Edit is shown and leaves the answer false.
    RunGuarded([&] { editing = link_.Edit(); });
    return editing;
}

bool TQvDBEdit::commit()
{
    if (!link_.IsModified())
        return true;
    // True when there is nothing to post. False when the post throws, after an error box.
    return RunGuarded([this] { link_.UpdateRecord(); });
}

void TQvDBEdit::keyPressEvent(QKeyEvent* event)
{
    // Escape with pending changes hands them back to the link's Reset. Without pending changes,
    // Escape goes on to QLineEdit.
    if (event->key() == Qt::Key_Escape && link_.IsModified()) {
        link_.Reset();
        selectAll();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key still reaches QLineEdit, so its Enter handling runs whether or not the post
        // succeeded.
        if (commit())
            selectAll();
        QLineEdit::keyPressEvent(event);
        return;
    }
    // When the record cannot go into edit, the key is swallowed and the text stays as it was.
    if (changesText(event) && !startEditing()) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TQvDBEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Committed input-method text follows the same rule as typed keys; pre-edit text passes
    // through.
    if (!event->commitString().isEmpty() && !startEditing()) {
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}

void TQvDBEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Entering the edit switches it to the raw text.
    showField();
}

void TQvDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Another window or a popup taking the focus, or the window closing, is no leaving of the edit:
    // what was typed waits for the user or for the post, which asks the edit for it.
    if (!isVisible() || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    if (!commit()) {
        // What was typed stays for the user to correct; the focus comes back once this change of focus is over.
        selectAll();
        // The focus is set back after a zero timer, because setting it inside this handler would
        // fight the focus change in progress.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
        return;
    }
    // After a successful post, the display form is shown again.
    showField();
}

// ---- TQvBtnDBEdit ----

TQvBtnDBEdit::TQvBtnDBEdit(QWidget* parent) : TQvDBEdit(parent), button_(new TGSpeedButton(parentWidget()))
{
    // The button belongs to the edit's parent, which is already set here because the base edit is
    // built first. A null parent leaves the button with none.
    button_->setObjectName(QStringLiteral("F2Button"));
    button_->SetGlyphIndex(8);
    BoundLabel().AddFollower(button_, [this](const QRect& r) {
        // Example: for r at x 100, width 120, y 10, height 21 and spacing 4, the button covers x
        // 224 to 244, 21 by 21.
        return QRect(r.left() + r.width() + buttonSpacing_, r.top(), r.height(), r.height());
    });
    connect(button_, &QToolButton::clicked, this, &TQvBtnDBEdit::buttonClicked);
}

TGSpeedButton* TQvBtnDBEdit::Button() const
{
    return button_;
}

void TQvBtnDBEdit::SetButtonSpacing(int spacing)
{
    buttonSpacing_ = spacing;
    // The followers are placed again so the new spacing shows at once.
    BoundLabel().Place();
}

int TQvBtnDBEdit::GlyphIndex() const
{
    return button_->GlyphIndex();
}

void TQvBtnDBEdit::SetGlyphIndex(int index)
{
    button_->SetGlyphIndex(index);
}

QString TQvBtnDBEdit::ButtonHint() const
{
    return button_->toolTip();
}

void TQvBtnDBEdit::SetButtonHint(const QString& hint)
{
    button_->setToolTip(hint);
}

void TQvBtnDBEdit::buttonClicked()
{
    // A set OnDialog handler takes the place of the lookup request, and any exception from it
    // becomes an error box.
    if (OnDialog) {
        RunGuarded([this] { OnDialog(this); });
        return;
    }
    RequestF2Lookup(this);
}

// ---- TQvDBComboBox ----

TQvDBComboBox::TQvDBComboBox(QWidget* parent) : QComboBox(parent), label_(new TBoundLabel(this))
{
    link_.OnDataChange = [this] { showField(); };
    link_.OnActiveChange = [this] { showField(); };
    link_.OnUpdateData = [] {};
    // activated fires only on a user choice, never on setCurrentIndex, so showing a field writes
    // nothing back.
    connect(this, &QComboBox::activated, this, &TQvDBComboBox::picked);
}

void TQvDBComboBox::SetDataSource(dataset::DataSource* source)
{
    link_.SetDataSource(source);
    showField();
}

void TQvDBComboBox::SetDataField(const QString& name)
{
    link_.SetFieldName(name);
    showField();
}

QStringList TQvDBComboBox::MappedItems() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i) + QLatin1Char('\t') + itemData(i).toString();
    return items;
}

void TQvDBComboBox::SetMappedItems(const QStringList& items)
{
    // Signals are blocked while the list is rebuilt.
    const QSignalBlocker quiet(this);
    clear();
    for (QString line : items) {
        // Carriage returns are stripped so that CRLF text splits cleanly, and empty lines are
        // skipped.
        line.remove(QLatin1Char('\r'));
        if (line.isEmpty())
            continue;
        // Example: "Yes\t1" shows Yes and stores 1, while "Maybe" without a tab shows and stores
        // Maybe.
        const int tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            addItem(line, line);
        else
            addItem(line.left(tab), line.mid(tab + 1));
    }
    showField();
}

void TQvDBComboBox::SetItemsText(const QString& text)
{
    SetMappedItems(text.split(QLatin1Char('\n')));
}

bool TQvDBComboBox::HasDataSet() const
{
    return link_.DataSet() != nullptr;
}

bool TQvDBComboBox::ForceFieldText(const QString& text)
{
    return dataset::ForcedAssignment::Assign(link_.Field(), text, true);
}

void TQvDBComboBox::showField()
{
    const dataset::Field* f = link_.Field();
    QString stored;
    RunGuarded([&] {
        if (f)
            stored = f->AsString();
    });
    const QSignalBlocker quiet(this);
    // A stored value found among no item, or no field at all, leaves nothing selected, because
    // findData answers -1.
    setCurrentIndex(f ? findData(stored) : -1);
}

void TQvDBComboBox::showPopup()
{
    if (!readOnly_)
        QComboBox::showPopup();
}

void TQvDBComboBox::keyPressEvent(QKeyEvent* event)
{
    // An ignored key passes on to the parent widget instead of changing the choice.
    if (readOnly_)
        event->ignore();
    else
        QComboBox::keyPressEvent(event);
}

void TQvDBComboBox::wheelEvent(QWheelEvent* event)
{
    if (readOnly_)
        event->ignore();
    else
        QComboBox::wheelEvent(event);
}

void TQvDBComboBox::picked(int index)
{
    dataset::Field* f = link_.Field();
    // A missing field or no selected item writes nothing.
    if (!f || index < 0)
        return;
    const QString stored = itemData(index).toString();
    const bool done = RunGuarded([&] {
        // A record that cannot go into edit aborts silently: no error box, but done is false.
        if (!link_.CanModify() || !link_.DataSet()->CanModify() || !link_.Edit())
            throw SilentAbort();
        f->SetAsString(stored);
    });
    if (!done)
        showField();
}

// ---- TQvComboBox ----

TQvComboBox::TQvComboBox(QWidget* parent) : QComboBox(parent), label_(new TBoundLabel(this)) {}

} // namespace qrv
