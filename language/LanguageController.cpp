/*
 * Loads XML language packages and applies their attributes as property values to a form or data
 * module and its named components. TLanguageController parses a package from text or from a file
 * into a shared document and builds a TLangReader over it. Apply hands the target to that reader,
 * which finds components by name with XPath and lets TReaderFactory pick a TComponentRead to set
 * each attribute. The free functions work out a class chain, then open and apply one package per
 * class, outermost first. Setting the package name, package text or design type closes an open
 * package, so it must be opened again before Apply.
 */
#include "language/LanguageController.h"

#include "language/LanguageResources.h"
#include "platform/widgets/NamedProperty.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace qrv {

namespace {

// Text of the error that Reader and TLangReader::Read raise when no package is loaded.
const QString kNoDocument = QStringLiteral("No active LanguageController!");
// Named rather than linked: the form classes sit in a layer above this one.
const char* const kGenericFormClass = "qrv::TForm";

// Packages are named after classes without their namespace.
QString unqualified(const char* className)
{
    // "qrv::TOrderForm" gives "TOrderForm"; a name without "::" comes back whole.
    const QString name = QString::fromLatin1(className);
    const qsizetype colons = name.lastIndexOf(QStringLiteral("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

// Qt's own classes (QObject, QWidget, QDialog …) have no packages; they end a class chain.
bool isToolkitClass(const QMetaObject* meta)
{
    // A class counts when its name has no namespace and starts with 'Q' followed by an upper-case
    // letter: "QWidget" counts, while "QvForm" and "qrv::TForm" do not.
    const QString name = QString::fromLatin1(meta->className());
    return !name.contains(QStringLiteral("::")) && name.size() > 1 && name.at(0) == QLatin1Char('Q') &&
           name.at(1).isUpper();
}

// Only forms and data modules take the attributes of a package's document element.
bool isFormOrDataModule(const QObject* object)
{
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget ? widget->isWindow() : true;
}

// SetLangPackageName closes the previous class's package. A class whose file is missing is
// skipped; the others are opened and applied in turn, so later classes overwrite what earlier ones
// set.
void applyChain(TLanguageController* controller, QObject* target, const QStringList& classes)
{
    if (!controller || !target)
        return;
    for (const QString& name : classes) {
        controller->SetLangPackageName(name);
        if (!QFileInfo(controller->PackageFileName()).isFile())
            continue;
        controller->SetActive(true);
        controller->Apply(target);
    }
}

} // namespace

QString LanguageControllerError::ClassName() const
{
    return QStringLiteral("LanguageControllerError");
}

TComponentRead::TComponentRead(QObject* component, pugi::xml_node element) : component_(component), element_(element) {}

TComponentRead::~TComponentRead() = default;

void TComponentRead::Read()
{
    if (!component_)
        return;
    // Each attribute name is used as the property path, and names and values are decoded from
    // UTF-8.
    for (const pugi::xml_attribute& attribute : element_.attributes())
        SetPropValue(component_, QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()));
}

void TCustomComboBoxRead::Read()
{
    auto* combo = qobject_cast<QComboBox*>(Component());
    // The earlier index is put back only when the load changed it and the index is still below the
    // item count. Index 2 stays 2 when the package adds items, but a list cut to two items keeps
    // whatever the load left; an index of -1 clears the selection again.
    const int index = combo ? combo->currentIndex() : -1;
    TComponentRead::Read();
    if (combo && combo->currentIndex() != index && index < combo->count())
        combo->setCurrentIndex(index);
}

std::unique_ptr<TComponentRead> TReaderFactory::CreateReader(QObject* component, pugi::xml_node element)
{
    if (qobject_cast<QComboBox*>(component))
        return std::make_unique<TCustomComboBoxRead>(component, element);
    return std::make_unique<TComponentRead>(component, element);
}

TLangReader::TLangReader(const pugi::xml_document* document, const QStringList& excludeControls,
                         TLoadComponentEvent beforeLoad, TLoadComponentEvent afterLoad)
    : document_(document), excludeControls_(excludeControls), beforeLoad_(std::move(beforeLoad)),
      afterLoad_(std::move(afterLoad))
{
}

bool TLangReader::IsExcluded(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (const QString& excluded : excludeControls_)
        if (excluded.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TLangReader::Read(QObject* target)
{
    // A document without a root element counts as no document.
    if (!document_ || !document_->document_element())
        throw LanguageControllerError(kNoDocument);
    if (!target)
        return;
    // Taken before anything is applied, and guarded, so components a handler adds or frees do not disturb the walk.
    QList<QPointer<QObject>> components{target};
    for (QObject* child : OwnedComponents(target))
        components << child;

    // Only the target itself takes the document element: a form's own attributes (its caption above all) are no
    // business of the windows it happens to own.
    if (isFormOrDataModule(target))
        load(target, document_->document_element());
    // The target is first in the list, so besides the document element it may also take an element
    // of its own name.
    for (const QPointer<QObject>& component : components) {
        if (!component)
            continue;
        const QString name = component->objectName();
        // Names that are not XPath names are skipped, because they would not form a valid query.
        if (name.isEmpty() || IsExcluded(name) || !IsXPathName(name))
            continue;
        // "//Edit1" finds Edit1 at any depth; select_node answers the first match in document
        // order.
        const QString query = QStringLiteral("//%1").arg(name);
        const pugi::xpath_node found = document_->select_node(query.toUtf8().constData());
        if (found.node())
            load(component, found.node());
    }
}

void TLangReader::load(QObject* component, pugi::xml_node element)
{
    bool handled = false;
    if (beforeLoad_)
        beforeLoad_(component, element, handled);
    if (!handled)
        TReaderFactory::CreateReader(component, element)->Read();
    if (afterLoad_)
        afterLoad_(component, element, handled);
}

TLanguageController::TLanguageController(QObject* owner) : QObject(owner) {}

TLanguageController::~TLanguageController() = default;

void TLanguageController::SetActive(bool active)
{
    // Close notifications run only when a package is open.
    if (!active) {
        if (document_)
            close();
        return;
    }
    if (BeforeOpen)
        BeforeOpen(this);
    // An open package is dropped without close notifications before the new one is read, so a
    // failed open leaves the controller inactive.
    reader_.reset();
    document_.reset();

    QByteArray content;
    if (!packageText_.isEmpty()) {
        // Package text takes precedence over the file; its lines are joined with CRLF.
        content = packageText_.join(QStringLiteral("\r\n")).toUtf8();
    } else {
        QFile file(packageFileName_);
        if (packageFileName_.isEmpty() || !QFileInfo(packageFileName_).isFile() || !file.open(QIODevice::ReadOnly))
            throw LanguageControllerError(QStringLiteral("Cannot Find File %1!").arg(packageFileName_));
        content = file.readAll();
    }
    auto document = std::make_shared<pugi::xml_document>();
    QString reason;
    if (!LoadLanguageDocument(content, document.get(), &reason))
        throw LanguageControllerError(reason);

    // The document is kept only after it has parsed in full.
    document_ = std::move(document);
    // The reader asks the controller for its notifications each time, so handlers set while open take effect.
    reader_ = std::make_shared<TLangReader>(
        document_.get(), excludeControls_,
        [this](QObject* component, const pugi::xml_node& element, bool& handled) {
            if (BeforeLoadComponent)
                BeforeLoadComponent(component, element, handled);
        },
        [this](QObject* component, const pugi::xml_node& element, bool& handled) {
            if (AfterLoadComponent)
                AfterLoadComponent(component, element, handled);
        });
    if (AfterOpen)
        AfterOpen(this);
}

void TLanguageController::close()
{
    if (BeforeClose)
        BeforeClose(this);
    reader_.reset();
    document_.reset();
    if (AfterClose)
        AfterClose(this);
}

void TLanguageController::SetLangPackageName(const QString& name)
{
    if (name == langPackageName_)
        return;
    langPackageName_ = name;
    updatePackageFileName();
    // A new name drops any package text, so the next open reads the file.
    packageText_.clear();
    SetActive(false);
}

void TLanguageController::updatePackageFileName()
{
    packageFileName_ = LanguagePackagePath(langPackageName_, designType_);
}

void TLanguageController::SetExcludeControls(const QStringList& names)
{
    excludeControls_ = names;
    if (reader_)
        reader_->SetExcludeControls(names);
}

void TLanguageController::SetDesignType(TDesignType designType)
{
    if (designType == designType_)
        return;
    designType_ = designType;
    const QString previous = packageFileName_;
    updatePackageFileName();
    // A package text does not depend on the path, so only a file-backed package whose path changed
    // is closed.
    if (packageFileName_ != previous && packageText_.isEmpty())
        SetActive(false);
}

void TLanguageController::SetPackageText(const QStringList& lines)
{
    if (lines == packageText_)
        return;
    packageText_ = lines;
    SetActive(false);
}

TLangReader* TLanguageController::Reader() const
{
    if (!document_ || !reader_)
        throw LanguageControllerError(kNoDocument);
    return reader_.get();
}

void TLanguageController::Apply(QObject* target)
{
    // Called only for its check: it raises while no package is open.
    Reader();
    // These copies keep the document and the reader alive if the walk closes or reopens the
    // controller.
    const std::shared_ptr<pugi::xml_document> document = document_;
    const std::shared_ptr<TLangReader> reader = reader_;
    reader->Read(target);
}

TQvLangController::TQvLangController(QObject* owner) : TLanguageController(owner)
{
    setObjectName(QStringLiteral("LangController"));
}

QStringList LanguageClassChain(const QObject* target, bool wholeChain, const char* rootClassName)
{
    QStringList names;
    if (!target)
        return names;
    const QMetaObject* meta = target->metaObject();
    // Without the whole chain, only the target's own class counts, even when that class is
    // qrv::TForm or a Qt class.
    if (!wholeChain)
        return {unqualified(meta->className())};
    const QString root = rootClassName ? unqualified(rootClassName) : QString();
    // For qrv::TOrderForm derived from qrv::TBaseForm derived from qrv::TForm, the walk stops at
    // TForm, and prepending gives ["TBaseForm", "TOrderForm"]. A given root class is left out as
    // well.
    for (; meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), kGenericFormClass) == 0 || isToolkitClass(meta))
            break;
        const QString name = unqualified(meta->className());
        if (!root.isEmpty() && name == root)
            break;
        names.prepend(name);
    }
    return names;
}

void ApplyLanguage(TLanguageController* controller, QObject* target, bool wholeChain)
{
    applyChain(controller, target, LanguageClassChain(target, wholeChain));
}

void ApplyLanguageBelow(TLanguageController* controller, QObject* target, bool wholeChain, const char* rootClassName)
{
    applyChain(controller, target, LanguageClassChain(target, wholeChain, rootClassName));
}

} // namespace qrv
