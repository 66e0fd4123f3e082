#pragma once

#include "platform/automation/Variant.h"
#include "platform/dialogs/DialogPresenter.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace qrv {

class TTranslator;

enum class TDesignType { dtClient, dtServer };

// The face and character set a display kind shows texts with.
struct TFontSpec {
    QString name;
    int charset = 134;
};

// The code converter every form carries as QvConverter: converts texts and arrays of texts
// between Simplified (GB) and Traditional (Big5) characters by the conversion kinds of the
// configuration, rewrites the texts and fonts of a whole form, and shows the form's message
// dialogs. Kinds: 0 none, 1 Big5 to GB, 2 GB to Big5, 4 (display only) a GB interface on a
// Big5 system, shown with the GB font.
class TCodeConverter : public QObject {
    Q_OBJECT
public:
    explicit TCodeConverter(QObject* owner = nullptr, TDesignType designType = TDesignType::dtClient);
    ~TCodeConverter() override;

    TDesignType DesignType() const { return designType_; }
    // Reads the code pages and kinds of the client (or server) configuration again.
    void SetDesignType(TDesignType designType);
    // Sets the code pages and kinds directly, as a configuration would.
    void Configure(const QString& sysCodePage, const QString& uiCodePage, const QString& dbCodePage, quint8 displayKind,
                   quint8 dataKind);

    const QString& SysCodePage() const { return sysCodePage_; }
    const QString& UICodePage() const { return uiCodePage_; }
    const QString& DBCodePage() const { return dbCodePage_; }
    quint8 DisplayKind() const { return displayKind_; }
    quint8 DataKind() const { return dataKind_; }
    // Present when a conversion kind asks for conversions; creating it may raise.
    TTranslator* Translator() const { return translator_.get(); }

    // Empty, null and non-text values come back unchanged; a text is converted; arrays (nested
    // and two-dimensional) have every text converted. The reverse conversions hand the value
    // back unchanged when converting fails.
    Variant ConvertDataToUi(const Variant& value) const;
    Variant ConvertUiToData(const Variant& value) const;
    Variant ConvertTextToUi(const Variant& value) const;
    Variant ConvertUiToText(const Variant& value) const;
    QString TextToUi(const QString& text) const;

    // Direct conversions; empty for an empty text or when there is no translator.
    QString ToGB(const QString& text) const;
    QString ToBig5(const QString& text) const;

    static TFontSpec FontFor(quint8 displayKind);

    // Rewrites the texts and fonts of a form and its components (see the widget part).
    void TranslateForm(QWidget* form, const Variant& exclusions, bool flag);
    void TranslateComponents(QWidget* form, const QString& mode = QString());
    void ConvertCaption(QWidget* form) const;
    // A message dialog captioned and fonted like the owner form; answers the modal result.
    int ShowMessageDialog(const QString& text, dialogs::MessageKind kind, const QList<int>& buttons) const;

    // Exclusion entries as TranslateForm built them: name, then ETX-separated property names.
    const QStringList& Exclusions() const { return exclusions_; }

private:
    void readConfiguration();
    void ensureTranslator();
    Variant convert(const Variant& value, quint8 kind) const;
    QString convertText(const QString& text, quint8 kind) const;
    QWidget* ownerForm() const;

    TDesignType designType_;
    QString sysCodePage_ = QStringLiteral("936");
    QString uiCodePage_ = QStringLiteral("936");
    QString dbCodePage_ = QStringLiteral("936");
    quint8 displayKind_ = 0;
    quint8 dataKind_ = 0;
    std::unique_ptr<TTranslator> translator_;
    QStringList exclusions_;
};

// The reverse of a conversion kind: 1 and 2 swapped, others unchanged.
quint8 ReverseKind(quint8 kind);

} // namespace qrv
