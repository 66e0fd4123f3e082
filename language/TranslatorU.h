#pragma once

#include <QString>

#include <memory>

namespace opencc {
class Converter;
}

namespace qrv {

// GB↔Big5 conversion of Unicode texts: Simplified Chinese characters to Traditional ones and back, through OpenCC
// with its "s2t.json" and "t2s.json" configurations. The loaded conversions are shared by every translator of the
// process (they hold no state while converting), so creating one per form costs a map look-up once the first
// has been created.
class TTranslator {
public:
    // Raises Exception "Load Library <config> Error!" when a configuration file is missing, unreadable or not a
    // JSON object, and "Get Library Procedure Address Error!" when a conversion cannot be built from it (a
    // dictionary it names is broken, or missing both beside it and in OpenCC's own folder, where OpenCC looks next).
    TTranslator();
    ~TTranslator();
    TTranslator(const TTranslator&) = default;
    TTranslator& operator=(const TTranslator&) = default;

    // Simplified to Traditional characters. Raises ConvertError if the conversion fails.
    QString GBtoBIG5(const QString& text) const;
    // Traditional to Simplified characters. Raises ConvertError if the conversion fails.
    QString BIG5toGB(const QString& text) const;

    // Where the configurations are read from: the folder named by QRV_OPENCC_DIR when set, else OpenCC's data
    // folder; ends in "/".
    static QString DataFolder();

private:
    std::shared_ptr<const opencc::Converter> toTraditional_;
    std::shared_ptr<const opencc::Converter> toSimplified_;
};

} // namespace qrv
