/*
 * Converts texts between the BIG5 and GB encodings through a TTranslator, driven by two kinds read
 * from configuration. Kind 1 converts BIG5 to GB, kind 2 converts GB to BIG5, and any other kind
 * leaves text as it is. The data kind governs database values and the display kind governs form
 * texts. The reverse methods swap 1 and 2 to convert back. Configure stores the settings and then
 * creates or drops the translator. Changing the design type rereads the server or client INI.
 */
#include "language/CodeConverter.h"

#include "config/CadrelleINI.h"
#include "language/TranslatorU.h"

namespace qrv {

// Swaps 1 and 2 and keeps others, e.g. 1 gives 2 and 3 gives 3.
quint8 ReverseKind(quint8 kind)
{
    return kind == 1 ? 2 : kind == 2 ? 1 : kind;
}

TCodeConverter::TCodeConverter(QObject* owner, TDesignType designType) : QObject(owner), designType_(designType)
{
    setObjectName(QStringLiteral("QvConverter"));
    readConfiguration();
}

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::SetDesignType(TDesignType designType)
{
    designType_ = designType;
    readConfiguration();
}

void TCodeConverter::readConfiguration()
{
    if (designType_ == TDesignType::dtServer) {
        const TCadrelleIniS ini;
        Configure(ini.SysCodePage(), ini.UICodePage(), ini.DBCodePage(), ini.DisplayKind(), ini.DataKind());
    } else {
        const TCadrelleIniC ini;
        Configure(ini.SysCodePage(), ini.UICodePage(), ini.DBCodePage(), ini.DisplayKind(), ini.DataKind());
    }
}

void TCodeConverter::Configure(const QString& sysCodePage, const QString& uiCodePage, const QString& dbCodePage,
                               quint8 displayKind, quint8 dataKind)
{
    sysCodePage_ = sysCodePage;
    uiCodePage_ = uiCodePage;
    dbCodePage_ = dbCodePage;
    displayKind_ = displayKind;
    dataKind_ = dataKind;
    ensureTranslator();
}

void TCodeConverter::ensureTranslator()
{
    // Every display kind but 0 rewrites the form (kind 4 its caption and fonts only); data
    // conversions need it as much, so a form whose database texts differ still converts them.
    const bool needed = displayKind_ != 0 || dataKind_ == 1 || dataKind_ == 2;
    if (!needed)
        translator_.reset();
    else if (!translator_)
        translator_ = std::make_unique<TTranslator>();
}

QString TCodeConverter::convertText(const QString& text, quint8 kind) const
{
    // Without a translator even kinds 1 and 2 return the text unchanged.
    if (!translator_ || text.isEmpty())
        return text;
    if (kind == 1)
        return translator_->BIG5toGB(text);
    if (kind == 2)
        return translator_->GBtoBIG5(text);
    return text;
}

Variant TCodeConverter::convert(const Variant& value, quint8 kind) const
{
    // Works recursively through lists and two-dimensional arrays, converting only strings; other
    // types return as they came.
    if (kind != 1 && kind != 2)
        return value;
    if (value.metaType().id() == QMetaType::QString)
        return convertText(value.toString(), kind);
    if (value.metaType().id() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (Variant& item : list)
            item = convert(item, kind);
        return list;
    }
    if (value.metaType() == QMetaType::fromType<VarArray2D>()) {
        VarArray2D array = value.value<VarArray2D>();
        for (int i = 0; i < array.Count(1); ++i)
            for (int j = 0; j < array.Count(2); ++j)
                array.Set(i, j, convert(array.At(i, j), kind));
        return Variant::fromValue(array);
    }
    return value;
}

Variant TCodeConverter::ConvertDataToUi(const Variant& value) const
{
    return convert(value, dataKind_);
}

Variant TCodeConverter::ConvertTextToUi(const Variant& value) const
{
    return convert(value, displayKind_);
}

Variant TCodeConverter::ConvertUiToData(const Variant& value) const
{
    // A conversion that throws on the way back yields the value unchanged.
    try {
        return convert(value, ReverseKind(dataKind_));
    } catch (const std::exception&) {
        return value;
    }
}

Variant TCodeConverter::ConvertUiToText(const Variant& value) const
{
    try {
        return convert(value, ReverseKind(displayKind_));
    } catch (const std::exception&) {
        return value;
    }
}

QString TCodeConverter::TextToUi(const QString& text) const
{
    return convertText(text, displayKind_);
}

// Direct conversions are asked for whatever the kinds say, so they do not depend on the
// form's own translator existing.
static const TTranslator& directTranslator(const TTranslator* own)
{
    if (own)
        return *own;
    // Built once on first use and shared by every converter that has no translator of its own.
    static const TTranslator shared;
    return shared;
}

QString TCodeConverter::ToGB(const QString& text) const
{
    // Empty text gives an empty string without touching a translator.
    return text.isEmpty() ? QString() : directTranslator(translator_.get()).BIG5toGB(text);
}

QString TCodeConverter::ToBig5(const QString& text) const
{
    return text.isEmpty() ? QString() : directTranslator(translator_.get()).GBtoBIG5(text);
}

TFontSpec TCodeConverter::FontFor(quint8 displayKind)
{
    // The font name is the same for all kinds; only the second value differs, for display kinds 2
    // and 3.
    return TFontSpec{QStringLiteral("SimSun"), displayKind == 2 || displayKind == 3 ? 136 : 134};
}

} // namespace qrv
