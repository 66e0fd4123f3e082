#pragma once

#include "language/CodeConverter.h"
#include "platform/automation/Exceptions.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

#include <functional>
#include <memory>

namespace qrv {

// Raised when a language package cannot be opened or is used while none is open.
class LanguageControllerError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// Told before and after the attributes of `element` are applied to `component`. Setting `handled` in the "before"
// notification takes the place of the default handling: the attributes are then not applied. The "after"
// notification sees the flag as it was left.
using TLoadComponentEvent = std::function<void(QObject* component, const pugi::xml_node& element, bool& handled)>;

// Applies one element of a package to one component: every attribute, in document order, is a property path
// ("Caption", "Font.Name", "Items_3", "Columns_1.Caption") set from the attribute's text through the named-property
// adapter, so enumerations and booleans may be given by name or number, string lists are padded up to a line
// written beyond their end, and paths that lead nowhere change nothing.
class TComponentRead {
public:
    TComponentRead(QObject* component, pugi::xml_node element);
    virtual ~TComponentRead();

    QObject* Component() const { return component_; }
    pugi::xml_node Element() const { return element_; }

    virtual void Read();

private:
    QObject* component_;
    pugi::xml_node element_;
};

// The same for combo boxes, which keep their selected item across the load: a package that replaces or pads the
// items, or names a text, does not change what the user has selected.
class TCustomComboBoxRead : public TComponentRead {
public:
    using TComponentRead::TComponentRead;
    void Read() override;
};

// Picks the reader for a component: combo boxes get TCustomComboBoxRead, everything else TComponentRead.
class TReaderFactory {
public:
    static std::unique_ptr<TComponentRead> CreateReader(QObject* component, pugi::xml_node element);
};

// Walks a target through a loaded package: the document element is applied to the target when it is a form (a
// top-level widget) or a data module (a non-widget object); then every named component, the target first and its
// descendants after it in the object tree's order (parents before children, siblings in the order they were
// added), gets the first element of its name anywhere in the package, unless it is excluded.
class TLangReader {
public:
    TLangReader(const pugi::xml_document* document, const QStringList& excludeControls, TLoadComponentEvent beforeLoad,
                TLoadComponentEvent afterLoad);

    const QStringList& ExcludeControls() const { return excludeControls_; }
    void SetExcludeControls(const QStringList& names) { excludeControls_ = names; }
    // Names compare trimmed and without case.
    bool IsExcluded(const QString& name) const;

    // Raises LanguageControllerError "No active LanguageController!" without a document.
    void Read(QObject* target);

private:
    void load(QObject* component, pugi::xml_node element);

    const pugi::xml_document* document_;
    QStringList excludeControls_;
    TLoadComponentEvent beforeLoad_;
    TLoadComponentEvent afterLoad_;
};

// Overlays a form or data module with a language package: the XML file of a class in the language folder of the
// configured UI code page (or a package text given directly), whose attributes replace the properties of the
// target and its components, and whose "Msg" attributes hold message texts.
class TLanguageController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(QString LangPackageName READ LangPackageName WRITE SetLangPackageName)
    Q_PROPERTY(QStringList ExcludeControls READ ExcludeControls WRITE SetExcludeControls)
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TLanguageController(QObject* owner = nullptr);
    ~TLanguageController() override;

    bool Active() const { return document_ != nullptr; }
    // True (re)opens the package: the package text when there is one, else the package file, parsed in full
    // before anything is applied. Raises LanguageControllerError "Cannot Find File <path>!" when there is no file
    // to read, or with the parser's reason for a malformed package; the controller is then inactive. False closes
    // an open package.
    void SetActive(bool active);

    const QString& LangPackageName() const { return langPackageName_; }
    // A new name selects the package file of that class and closes the open package.
    void SetLangPackageName(const QString& name);
    // Language folder + package name + ".Lng", as computed when the name or the design type was set.
    const QString& PackageFileName() const { return packageFileName_; }

    const QStringList& ExcludeControls() const { return excludeControls_; }
    void SetExcludeControls(const QStringList& names);

    TDesignType DesignType() const { return designType_; }
    void SetDesignType(TDesignType designType);

    // A package given as text lines, read instead of the file while it is not empty; changing it closes the open
    // package.
    const QStringList& PackageText() const { return packageText_; }
    void SetPackageText(const QStringList& lines);

    const pugi::xml_document* Document() const { return document_.get(); }
    // Raises LanguageControllerError "No active LanguageController!" while no package is open.
    TLangReader* Reader() const;
    // Applies the open package to the target and its components; a walk that closes the controller (through a
    // handler, or a package setting the controller's own properties) finishes with the package it started with.
    void Apply(QObject* target);

    TNotifyEvent BeforeOpen;
    TNotifyEvent AfterOpen;
    TNotifyEvent BeforeClose;
    TNotifyEvent AfterClose;
    // Read when a component is loaded, so they may be assigned or changed while a package is open.
    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;

private:
    void close();
    void updatePackageFileName();

    QString langPackageName_;
    QString packageFileName_;
    QStringList excludeControls_;
    QStringList packageText_;
    TDesignType designType_ = TDesignType::dtClient;
    // Shared so that a walk in progress keeps them even when a handler or the package itself closes the controller.
    std::shared_ptr<pugi::xml_document> document_;
    std::shared_ptr<TLangReader> reader_;
};

// The controller every form carries as "LangController".
class TQvLangController : public TLanguageController {
    Q_OBJECT
public:
    explicit TQvLangController(QObject* owner = nullptr);
};

// The class names whose packages apply to `target`, outermost first, without namespace: with `wholeChain` every
// class of its meta-object chain below qrv::TForm (and below `rootClassName` when given), Qt's own classes ending
// the chain too; otherwise only the target's own class.
QStringList LanguageClassChain(const QObject* target, bool wholeChain, const char* rootClassName = nullptr);

// For each class of LanguageClassChain: selects its package and, when the package file exists, opens it and
// applies it to the target, so inner classes override what outer ones set. A missing package is skipped; a
// malformed one raises LanguageControllerError after the outer packages were applied and before anything of its
// own is.
void ApplyLanguage(TLanguageController* controller, QObject* target, bool wholeChain);
void ApplyLanguageBelow(TLanguageController* controller, QObject* target, bool wholeChain, const char* rootClassName);

} // namespace qrv
