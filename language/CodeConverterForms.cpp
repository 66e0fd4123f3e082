// The parts of the code converter that rewrite windows.
#include "language/CodeConverter.h"

#include "language/TranslatorU.h"
#include "platform/widgets/NamedProperty.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QWidget>

namespace qrv {

namespace {

// Separates a component name from the property names it keeps in an exclusion entry, and separates
// those property names from each other.
const QChar kEtx(0x03);

// The properties a form translation rewrites, in the order it rewrites them.
const QStringList kTranslatedProperties = {
    QStringLiteral("Font"),       QStringLiteral("TitleFont"), QStringLiteral("Caption"), QStringLiteral("Hint"),
    QStringLiteral("ButtonHint"), QStringLiteral("Items"),     QStringLiteral("Lines"),   QStringLiteral("Text"),
    QStringLiteral("Style"),      QStringLiteral("Panels")};

// Combo-box styles as the named-property adapter numbers them.
enum ComboStyle { csDropDown = 0, csSimple = 1, csDropDownList = 2, csOwnerDrawFixed = 3, csOwnerDrawVariable = 4 };

// Copies the base font and replaces only its family list with the one CjkFamilies gives for the
// display kind's face and charset, so size and style stay as they were.
QFont fontFor(const QFont& base, quint8 kind)
{
    const TFontSpec face = TCodeConverter::FontFor(kind);
    QFont f = base;
    f.setFamilies(CjkFamilies(face.name, face.charset));
    return f;
}

} // namespace

// Climbs the parents to the first widget and answers that widget's top-level window; null when no
// ancestor is a widget.
QWidget* TCodeConverter::ownerForm() const
{
    for (QObject* o = parent(); o; o = o->parent())
        if (auto* w = qobject_cast<QWidget*>(o))
            return w->window();
    return nullptr;
}

void TCodeConverter::ConvertCaption(QWidget* form) const
{
    // Only a system on code page 950 gets the caption converted, and always GB to Big5, whatever
    // the display kind.
    if (form && sysCodePage_ == QLatin1String("950") && translator_)
        form->setWindowTitle(translator_->GBtoBIG5(form->windowTitle()));
}

// The exclusions may be a one-dimensional array or a single text; anything else leaves them empty.
// An array entry that is itself an array is joined with ETX between its parts, so
// ["Edit1","Caption","Hint"] becomes Edit1, ETX, Caption, ETX, Hint. The flag is unused. The
// non-empty mode passed on is what makes the exclusions count.
void TCodeConverter::TranslateForm(QWidget* form, const Variant& exclusions, bool /*flag*/)
{
    exclusions_.clear();
    const QVariantList entries = VarIsArray(exclusions) && VarArrayDimCount(exclusions) == 1
                                     ? exclusions.toList()
                                     : (VarIsStr(exclusions) ? QVariantList{exclusions} : QVariantList());
    for (const Variant& entry : entries) {
        if (VarIsArray(entry)) {
            QStringList parts;
            for (const Variant& part : entry.toList())
                parts << VarToStr(part);
            exclusions_ << parts.join(kEtx);
        } else if (VarIsStr(entry)) {
            exclusions_ << VarToStr(entry);
        }
    }
    TranslateComponents(form, QStringLiteral("DO"));
}

// Caption, tooltip and the fonts of tooltips, menus and menu bars are set for every kind, kind 0
// included, before the early return. The menu fonts are set application-wide by class name.
void TCodeConverter::TranslateComponents(QWidget* form, const QString& mode)
{
    if (!translator_ || !form)
        return;
    const quint8 kind = displayKind_;
    ConvertCaption(form);
    form->setToolTip(TextToUi(form->toolTip()));
    QToolTip::setFont(fontFor(QToolTip::font(), kind));
    QApplication::setFont(fontFor(QApplication::font("QMenu"), kind), "QMenu");
    QApplication::setFont(fontFor(QApplication::font("QMenuBar"), kind), "QMenuBar");
    if (kind == 0)
        return;

    // Converts one property by its name and kind; a property whose kind is None is skipped.
    auto convertProperty = [&](QObject* c, const QString& name) {
        const TPropKind type = PropType(c, name);
        if (type == TPropKind::None)
            return;
        // A font is changed only when it is a class-typed property; its charset and face name are
        // set as sub-properties, charset first.
        if (name == QLatin1String("Font") || name == QLatin1String("TitleFont")) {
            if (type != TPropKind::Class)
                return;
            const TFontSpec face = FontFor(kind);
            SetOrdProp(c, name + QStringLiteral(".Charset"), face.charset);
            SetStrProp(c, name + QStringLiteral(".Name"), face.name);
        } else if (name == QLatin1String("Items") || name == QLatin1String("Lines")) {
            // The lines are converted as one text and split again on newlines, so ["a","b"] goes
            // through TextToUi as "a\nb" and comes back as two lines.
            QStringList lines;
            if (GetStringsProp(c, name, &lines))
                SetStringsProp(c, name, TextToUi(lines.join(QLatin1Char('\n'))).split(QLatin1Char('\n')));
        } else if (name == QLatin1String("Panels")) {
            // Each panel's text is reached by its indexed path: Panels_0.Text, Panels_1.Text and
            // so on.
            for (int i = 0; i < CollectionCount(c, name); ++i) {
                const QString path = QStringLiteral("Panels_%1.Text").arg(i);
                SetStrProp(c, path, TextToUi(GetStrProp(c, path)));
            }
        } else if (name == QLatin1String("Style")) {
            // Only a combo box's enumerated Style is touched. DropDown becomes OwnerDrawVariable,
            // DropDownList becomes OwnerDrawFixed, and other styles stay.
            if (type != TPropKind::Enumeration || !qobject_cast<QComboBox*>(c))
                return;
            const qint64 style = GetOrdProp(c, name);
            if (style == csDropDown)
                SetOrdProp(c, name, csOwnerDrawVariable);
            else if (style == csDropDownList)
                SetOrdProp(c, name, csOwnerDrawFixed);
        } else if (type == TPropKind::String) {
            SetStrProp(c, name, TextToUi(GetStrProp(c, name)));
        }
    };

    // Kind 4 keeps the GB texts of a GB interface on a Big5 system.
    auto direct = [&](const QString& text) {
        // Uses the translator directly rather than TextToUi: kind 1 converts Big5 to GB, kind 2
        // converts GB to Big5.
        return kind == 1 ? translator_->BIG5toGB(text) : kind == 2 ? translator_->GBtoBIG5(text) : text;
    };

    const QList<QObject*> components = OwnedComponents(form);
    for (QObject* c : components) {
        // Upper-cased so that it matches the first ETX section of an entry without regard to case.
        const QString name = c->objectName().toUpper();
        const QString* entry = nullptr;
        if (!mode.isEmpty())
            for (const QString& e : exclusions_)
                if (e.section(kEtx, 0, 0).toUpper() == name) {
                    entry = &e;
                    break;
                }
        // An excluded component stops following its parent's font. An entry holding only a name
        // skips everything below for that component, item texts and combo handling included.
        if (entry) {
            SetOrdProp(c, QStringLiteral("ParentFont"), 0);
            if (!entry->contains(kEtx))
                continue;
            // Each property except ButtonHint is converted unless its upper-cased name occurs
            // anywhere in the upper-cased entry; Edit1, ETX, Caption, ETX, Hint keeps Caption and
            // Hint and converts the rest.
            const QString keep = entry->toUpper();
            for (const QString& property : kTranslatedProperties)
                if (property != QLatin1String("ButtonHint") && !keep.contains(property.toUpper()))
                    convertProperty(c, property);
        } else {
            // A component that is not excluded gets all ten properties, ButtonHint included.
            for (const QString& property : kTranslatedProperties)
                convertProperty(c, property);
        }

        // Texts that are not properties of their own.
        if (auto* tree = qobject_cast<QTreeWidget*>(c)) {
            // Header texts and item texts of every column go through the direct conversion.
            QTreeWidgetItem* header = tree->headerItem();
            for (int col = 0; col < header->columnCount(); ++col)
                header->setText(col, direct(header->text(col)));
            QTreeWidgetItemIterator it(tree);
            for (; *it; ++it)
                for (int col = 0; col < (*it)->columnCount(); ++col)
                    (*it)->setText(col, direct((*it)->text(col)));
        } else if (auto* tabs = qobject_cast<QTabBar*>(c)) {
            // The current tab is remembered and set again after the texts change.
            const int current = tabs->currentIndex();
            for (int i = 0; i < tabs->count(); ++i)
                tabs->setTabText(i, direct(tabs->tabText(i)));
            tabs->setCurrentIndex(current);
        } else if (auto* grid = qobject_cast<QTableWidget*>(c)) {
            // Cells without an item are skipped.
            for (int r = 0; r < grid->rowCount(); ++r)
                for (int col = 0; col < grid->columnCount(); ++col)
                    if (QTableWidgetItem* item = grid->item(r, col))
                        item->setText(direct(item->text()));
        }
        // Any combo box not in Simple style ends as OwnerDrawFixed, even one the Style step just
        // made OwnerDrawVariable. An empty selection then moves to the first item when there is
        // one.
        if (auto* combo = qobject_cast<QComboBox*>(c)) {
            if (GetOrdProp(combo, QStringLiteral("Style")) != csSimple) {
                SetOrdProp(combo, QStringLiteral("Style"), csOwnerDrawFixed);
                if (combo->currentIndex() < 0 && combo->count() > 0)
                    combo->setCurrentIndex(0);
            }
        }
    }
}

int TCodeConverter::ShowMessageDialog(const QString& text, dialogs::MessageKind kind, const QList<int>& buttons) const
{
    dialogs::MessageBoxRequest request;
    request.text = text;
    // Six spaces are appended when either the system or the UI code page is 936.
    if (sysCodePage_ == QLatin1String("936") || uiCodePage_ == QLatin1String("936"))
        request.text += QString(6, QLatin1Char(' '));
    QWidget* owner = ownerForm();
    if (owner) {
        // A minimized owner is restored before its title becomes the caption.
        if (owner->isMinimized())
            owner->showNormal();
        request.caption = owner->windowTitle();
    }
    request.kind = kind;
    for (int result : buttons)
        request.buttons << dialogs::StandardButton(result);
    // The first button in the list becomes the default one.
    if (!request.buttons.isEmpty())
        request.buttons.first().isDefault = true;
    // The dialog font follows the display kind, with the same face mapping the forms get.
    const TFontSpec font = FontFor(displayKind_);
    request.fontName = font.name;
    request.charset = font.charset;
    return dialogs::DialogPresenter::Current().ShowMessage(request);
}

} // namespace qrv
