#pragma once

#include "platform/dataset/FieldEvents.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

namespace qrv {

class TBrokers;

namespace dataset {
class ClientDataSet;
class Field;
} // namespace dataset

// Which definitions a load answers: those computed from related fields, those without any, or all of them.
namespace udf {
inline const QString Related = QStringLiteral("Y");
inline const QString Unrelated = QStringLiteral("N");
inline const QString All = QStringLiteral("All");
// The definition groups of head and body fields.
inline const QString HeadGroup = QStringLiteral("Z01");
inline const QString BodyGroup = QStringLiteral("Z01D");
} // namespace udf

// One field a definition's value depends on: the reference as configured ("FCSTC.TC003#"), the dataset field it
// names when it names one, and the change handler that field had before the hook.
struct TUDFRelatedField {
    QString Reference;
    QPointer<dataset::Field> Field;
    decltype(dataset::FieldEvents::OnChange) SavedOnChange;
};
using TUDFRelatedFields = std::vector<TUDFRelatedField>;

// A user-defined column with its value formula, a query the server runs with the related values in order.
struct TUDFField {
    QString FieldName;
    QString Formula;
    TUDFRelatedFields RelatedFields;

    bool DependsOn(const dataset::Field& field) const;
};
using TUDFFields = std::vector<TUDFField>;

// Loads the definitions of a program and group through the broker, in their configured order. References whose
// table part is `table` resolve to the field of `dataSet` named by the rest, less its closing character. Any
// failure of the server leaves the answer empty.
TUDFFields LoadUDFDefinitions(TBrokers& brokers, const QString& programId, const QString& group,
                              const QString& selector, const dataset::ClientDataSet* dataSet, const QString& table);

// The value the server computes for a definition: each related value is the current text of its field, or for a
// reference without a field the value of `values` ("name=value" lines) under the reference. Answers false when
// the server gave no value. Server errors raise.
bool ComputeUDFValue(TBrokers& brokers, const TUDFField& definition, const QStringList& values, QString& value);

// The user-defined fields of one dataset of a form: hooked to the related fields so that a change recomputes the
// fields depending on it, and the whole-record computation from another document's values. A value that cannot
// be computed or written is reported once per change and leaves the field as it was.
class TUserDefinedFields {
public:
    // `table` is the table name references of this dataset carry; empty takes the program's head table.
    TUserDefinedFields(TBrokers& brokers, dataset::ClientDataSet& dataSet, const QString& table = QString());
    ~TUserDefinedFields();
    TUserDefinedFields(const TUserDefinedFields&) = delete;
    TUserDefinedFields& operator=(const TUserDefinedFields&) = delete;

    // Loads the definitions with related fields and installs the recomputation on every related dataset field,
    // after the handler the field already had. A second hook replaces the first.
    void Hook(const QString& programId, const QString& group);
    // Gives the related fields their own handlers back.
    void Unhook();

    const TUDFFields& Fields() const { return fields_; }
    bool HasRelatedFields() const { return !fields_.empty(); }

    // Recomputes every hooked definition that depends on the field.
    void FieldChanged(dataset::Field& field);
    // Computes every definition of the program and group whose field the dataset has, from the values given.
    void ComputeRecord(const QString& programId, const QString& group, const QStringList& values);

private:
    // Computes and writes one definition; false when it failed, reported unless already reported.
    bool assign(const TUDFField& definition, const QStringList& values, bool& reported);
    void report(const QString& label);

    TBrokers& brokers_;
    QPointer<dataset::ClientDataSet> dataSet_;
    QString table_;
    TUDFFields fields_;
};

} // namespace qrv
