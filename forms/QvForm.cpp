/*
 * Gives every form of the suite its code converter and language controller, a fixed font, a
 * one-time centring on its screen and a key preview. The constructor installs the form as an
 * application-wide event filter, so eventFilter sees key presses meant for any widget and passes
 * each one once, to FormKeyDown and then FormKeyPress, inside RunCommand. DoCreate prepares the
 * owned components before the base creation steps, and DoShow applies the language packages while
 * ApplyLanguageAtShow is still set.
 */
#include "forms/QvForm.h"

#include "controls/QvcEdit.h"
#include "forms/CommandRunner.h"
#include "language/CodeConverter.h"
#include "language/LanguageController.h"
#include "language/LanguageResources.h"
#include "platform/widgets/NamedProperty.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

namespace qrv {

namespace {

// The glyph of the suite's lookup buttons (a magnifier).
constexpr int kLookupGlyph = 8;

} // namespace

TQvForm::TQvForm(QWidget* owner)
    : TForm(owner), QvConverter(new TCodeConverter(this)), LangController(new TQvLangController(this))
{
    QvConverter->setObjectName(QStringLiteral("QvConverter"));
    LangController->setObjectName(QStringLiteral("LangController"));
    QFont font;
    font.setFamilies(CjkFamilies(QStringLiteral("宋体"), 134));
    font.setPixelSize(13);
    setFont(font);
    // The filter is application-wide, which is why eventFilter must pick out keys of this form's
    // own window; the destructor removes it again.
    qApp->installEventFilter(this);
}

TQvForm::~TQvForm()
{
    qApp->removeEventFilter(this);
}

bool TQvForm::EnglishClient() const
{
    // Compares the converter's UI code page with the text "437"; any other page counts as
    // non-English.
    return QvConverter->UICodePage() == QLatin1String("437");
}

void TQvForm::DoCreate()
{
    // Both flags are reset before the base creation step, so a subclass can switch
    // ApplyLanguageAtShow off afterwards.
    CaptionsConverted = false;
    ApplyLanguageAtShow = true;
    prepareComponents();
    TForm::DoCreate();
}

void TQvForm::ClearImeNames()
{
    for (QObject* component : OwnedComponents(this))
        if (IsPublishedProp(component, QStringLiteral("ImeName")))
            SetStrProp(component, QStringLiteral("ImeName"), QString());
}

void TQvForm::prepareComponents()
{
    ClearImeNames();
    const bool english = EnglishClient();
    for (QObject* component : OwnedComponents(this)) {
        if (english && IsPublishedProp(component, QStringLiteral("Font"))) {
            SetOrdProp(component, QStringLiteral("Font.Charset"), 134);
            SetStrProp(component, QStringLiteral("Font.Name"), QStringLiteral("Tahoma"));
        }
        // Only lookup edits still on glyph 0 get the magnifier; a glyph set in the designer is
        // kept.
        if (auto* lookup = qobject_cast<TQvBtnDBEdit*>(component); lookup && lookup->GlyphIndex() == 0)
            lookup->SetGlyphIndex(kLookupGlyph);
    }
}

void TQvForm::DoShow()
{
    // centred_ makes the move happen on the first show only, so a later show keeps the window
    // where it was placed.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
    }
    if (ApplyLanguageAtShow)
        ApplyLanguage(this, true);
    TForm::DoShow();
}

void TQvForm::ApplyLanguage(QObject* target, bool wholeChain)
{
    qrv::ApplyLanguage(LangController, target, wholeChain);
}

void TQvForm::ApplyLanguageBelow(QObject* target, bool wholeChain)
{
    qrv::ApplyLanguageBelow(LangController, target, wholeChain, "qrv::TQvForm");
}

bool TQvForm::GetResText(const QString& section, const QString& name, QString& text, bool convert,
                         const QString& defaultText) const
{
    return qrv::GetResText(section, name, &text, convert, defaultText, QvConverter);
}

void TQvForm::FormKeyDown(int& /*key*/, Qt::KeyboardModifiers /*modifiers*/) {}

void TQvForm::FormKeyPress(QChar& /*key*/) {}

bool TQvForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !isVisible())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A key travels up to the parents of the control it was sent to; the form sees it once.
    QWidget* focus = QApplication::focusWidget();
    // With a focused widget, only the event addressed to it is taken and the copies Qt propagates
    // to its parents are ignored; without focus the event must target the form itself. Keys of
    // other windows fall through.
    if (widget->window() != this || (focus ? widget != focus : widget != this))
        return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    int key = keyEvent->key();
    const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
    // A failing key command is reported and the key counts as handled.
    QChar character = keyEvent->text().size() == 1 ? keyEvent->text().at(0) : QChar();
    // FormKeyPress runs only when FormKeyDown left the key non-zero and the key has a character;
    // both may change key or character through the captured references.
    if (!RunCommand(objectName(), [&] {
            FormKeyDown(key, modifiers);
            if (key != 0 && !character.isNull())
                FormKeyPress(character);
        }))
        return true;
    // The key is consumed, and the control never sees it, when FormKeyDown zeroed it or
    // FormKeyPress nulled the character the key had; e.g. Enter whose '\r' was cleared returns
    // true.
    return key == 0 || (keyEvent->text().size() == 1 && character.isNull());
}

} // namespace qrv
