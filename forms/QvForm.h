#pragma once

#include "forms/Form.h"

#include <QString>

namespace qrv {

class TCodeConverter;
class TQvLangController;

// Every form of the suite, dialogs included: its code converter and language controller, the suite's
// font, key preview (the form sees a key before the control that has the focus), and the creation
// steps that prepare the components (input-method names cleared, English fonts, standard glyphs).
class TQvForm : public TForm {
    Q_OBJECT
public:
    explicit TQvForm(QWidget* owner = nullptr);
    ~TQvForm() override;

    TCodeConverter* QvConverter;
    TQvLangController* LangController;

    // Applies the language packages of the target's classes, outermost first: with wholeChain every
    // class below the generic form, else the target's own class only.
    virtual void ApplyLanguage(QObject* target, bool wholeChain);
    // The same, stopping below this form class (for data modules and dialogs owned by a form).
    virtual void ApplyLanguageBelow(QObject* target, bool wholeChain);

    // A text of the language resources; the default passes through the display conversion when
    // convert is set. Answers whether the resources had it.
    bool GetResText(const QString& section, const QString& name, QString& text, bool convert,
                    const QString& defaultText) const;

    // The client runs with an English interface (code page 437).
    bool EnglishClient() const;

protected:
    void DoCreate() override;
    void DoShow() override;
    // A key of any control of this form, before the control sees it. Setting key to 0 consumes it.
    virtual void FormKeyDown(int& key, Qt::KeyboardModifiers modifiers);
    // The character of a key FormKeyDown left alone ('\r' for Enter). Setting it to null consumes it.
    virtual void FormKeyPress(QChar& key);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Clears the input-method name of every component.
    void ClearImeNames();

    bool CaptionsConverted = false;
    bool ApplyLanguageAtShow = true;

private:
    void prepareComponents();
    bool centred_ = false;
};

} // namespace qrv
