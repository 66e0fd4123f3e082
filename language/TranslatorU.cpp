#include "language/TranslatorU.h"

#include "platform/automation/Exceptions.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>
#include <opencc/Exception.hpp>

#include <exception>
#include <map>
#include <mutex>

namespace qrv {

namespace {

const QString kDefaultFolder = QStringLiteral("/usr/share/opencc/");

using ConverterPtr = std::shared_ptr<const opencc::Converter>;

// Conversions loaded by this process, by configuration path. Only successes are kept, so a folder that is
// repaired later is tried again.
struct LoadedConversions {
    std::mutex mutex;
    std::map<QString, ConverterPtr> byPath;
};

LoadedConversions& loaded()
{
    static LoadedConversions conversions;
    return conversions;
}

ConverterPtr build(const QString& folder, const QString& configName)
{
    const QString path = folder + configName;
    LoadedConversions& conversions = loaded();
    // Loading under the lock: a second form created meanwhile waits instead of loading the dictionaries again.
    std::lock_guard lock(conversions.mutex);
    if (const auto found = conversions.byPath.find(path); found != conversions.byPath.end())
        return found->second;

    const QString loadError = QStringLiteral("Load Library ") + path + QStringLiteral(" Error!");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(loadError);
    const QByteArray json = file.readAll();
    QJsonParseError parseError{};
    if (!QJsonDocument::fromJson(json, &parseError).isObject() || parseError.error != QJsonParseError::NoError)
        throw Exception(loadError);

    ConverterPtr converter;
    try {
        opencc::Config config;
        converter = config.NewFromString(json.toStdString(), QFile::encodeName(folder).toStdString());
    } catch (...) {
        // OpenCC raises its own exceptions and marisa's std::exceptions for broken dictionaries; callers only
        // ever see ours.
        converter.reset();
    }
    if (!converter)
        throw Exception(QStringLiteral("Get Library Procedure Address Error!"));
    conversions.byPath.emplace(path, converter);
    return converter;
}

// OpenCC stops at the first NUL, so each NUL-separated piece is converted on its own.
QString convert(const opencc::Converter& converter, const QString& text)
{
    if (text.isEmpty())
        return text;
    const QStringList pieces = text.split(QChar(0));
    QStringList converted;
    converted.reserve(pieces.size());
    try {
        for (const QString& piece : pieces)
            converted << (piece.isEmpty() ? piece : QString::fromStdString(converter.Convert(piece.toStdString())));
    } catch (const opencc::Exception& error) {
        throw ConvertError(QStringLiteral("GB/Big5 conversion failed: ") + QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        throw ConvertError(QStringLiteral("GB/Big5 conversion failed: ") + QString::fromUtf8(error.what()));
    }
    return converted.join(QChar(0));
}

} // namespace

TTranslator::TTranslator()
{
    const QString folder = DataFolder();
    toTraditional_ = build(folder, QStringLiteral("s2t.json"));
    toSimplified_ = build(folder, QStringLiteral("t2s.json"));
}

TTranslator::~TTranslator() = default;

QString TTranslator::GBtoBIG5(const QString& text) const
{
    return convert(*toTraditional_, text);
}

QString TTranslator::BIG5toGB(const QString& text) const
{
    return convert(*toSimplified_, text);
}

QString TTranslator::DataFolder()
{
    const QString fromEnv = qEnvironmentVariable("QRV_OPENCC_DIR");
    if (fromEnv.isEmpty())
        return kDefaultFolder;
    return fromEnv.endsWith(QLatin1Char('/')) ? fromEnv : fromEnv + QLatin1Char('/');
}

} // namespace qrv
