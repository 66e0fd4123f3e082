#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/widgets/DataAwareControl.h"
#include "platform/widgets/LayoutGrid.h"

#include <pugixml.hpp>

#include <memory>

class QObject;

namespace qrv {

class TCodeConverter;

// The per-company layout document of a program: captions, visibility, placement, column order, defaults,
// required fields and lookup definitions, kept as XML and applied to a form, its grids and new records.
class TMT_Doc {
public:
    // The answer of the text lookups when the element does not exist.
    static QString NotFound() { return QString(2, QChar(0)); }

    // The default document: no settings at all.
    TMT_Doc();
    ~TMT_Doc();
    TMT_Doc(const TMT_Doc&) = delete;
    TMT_Doc& operator=(const TMT_Doc&) = delete;

    // A document read from the text; raises qrv::Exception when the text is no usable document.
    static std::unique_ptr<TMT_Doc> CreateFromXml(const QString& xml);
    // The document of the text the server answered, or the default one when the text is empty or unusable
    // (why it was unusable goes to *reason when asked for).
    static std::unique_ptr<TMT_Doc> FromServerText(const QString& text, QString* reason = nullptr);

    // Replaces the document by the text; an unusable text raises qrv::Exception and keeps the current one.
    void LoadXml(const QString& xml);
    // The document as text, without white space between its parts.
    QString Xml() const;

    // The converter that brings stored texts to the client's texts; null leaves them as they are.
    void SetConverter(const TCodeConverter* converter) { converter_ = converter; }
    const TCodeConverter* Converter() const { return converter_; }

    pugi::xml_node Root() const { return root_; }
    pugi::xml_node Components() const { return components_; }

    // First child element of that name; created and appended when missing and create is set.
    static pugi::xml_node FindChild(pugi::xml_node parent, const QString& name, bool create);
    // First child element of that name whose ID attribute equals id; created when missing and create is set.
    static pugi::xml_node FindById(pugi::xml_node parent, const QString& elementName, bool create, const QString& id);

    // Applies every Component's settings to the form's components (the form's own name addresses the form).
    void ApplyToForm(QObject* form);
    // Writes the DEFAULTTEXT values into the fields of the visible, placed and bound combo boxes of container.
    void ApplyDefaults(QObject* container);
    // Writes the DefaultText values of the grid's user-defined drop-down fields.
    void ApplyGridDefaults(TLayoutGrid& grid);
    // Applies the Field settings of the grid element name to the grid's fields, column order last.
    void ApplyToGrid(TLayoutGrid& grid, const QString& name);

    // Text of the child element name of the Component with that ID, or NotFound().
    QString GetComponentValue(const QString& id, const QString& name) const;
    // Text of the child element name of the grid element's Field with that ID, or NotFound().
    QString GetFieldValue(const QString& gridName, const QString& fieldId, const QString& name) const;
    // The last five characters of the ID of every element the XPath selection (relative to the root) picks,
    // joined by ","; a selection that is no valid XPath raises qrv::Exception.
    QString ListIds(const QString& path) const;

    // Sets one setting on a component: the property itself by its kind, then the settings with a meaning of their
    // own (Parent, DCVisible, DisplayLabel, Items). The owner form is the component's window.
    void SetProperty(QObject* component, const QString& name, const QString& value);

    // The rule every stored switch follows: false for "N", "FALSE", "0" and the fragments of "N||FALSE||0" in any
    // letter case, true for anything else including the empty text.
    static bool IsTrueText(const QString& value);

private:
    void setProperty(QObject* form, QObject* component, const QString& name, const QString& value);
    QObject* componentOf(QObject* form, const pugi::xml_node& element) const;
    QString toClient(const QString& text) const;
    void resolve();

    std::unique_ptr<pugi::xml_document> document_;
    pugi::xml_node root_;
    pugi::xml_node components_;
    const TCodeConverter* converter_ = nullptr;
};

} // namespace qrv
