/*
 * Keeps guarded pointers to the datasets bound to a nested-rows field, which is hidden by default,
 * and detaches them when the field is destroyed.
 */
#include "platform/dataset/DataSetField.h"

#include "platform/dataset/ClientDataSet.h"

namespace qrv::dataset {

DataSetField::DataSetField(QObject* parent) : Field(dataset::FieldType::DataSet, parent)
{
    SetVisible(false);
}

DataSetField::~DataSetField()
{
    // Pointers to datasets that are already gone read as null and are skipped.
    for (const QPointer<ClientDataSet>& ds : nested_)
        if (ds)
            ds->masterFieldDestroyed(this);
}

ClientDataSet* DataSetField::NestedDataSet() const
{
    for (const QPointer<ClientDataSet>& ds : nested_)
        if (ds && !ds->IsClone())
            return ds;
    // When every live entry is a clone it returns the first entry, which is null if that dataset
    // is gone.
    return nested_.isEmpty() ? nullptr : nested_.first().data();
}

QList<ClientDataSet*> DataSetField::NestedDataSets() const
{
    QList<ClientDataSet*> list;
    for (const QPointer<ClientDataSet>& ds : nested_)
        if (ds)
            list.append(ds);
    return list;
}

QString DataSetField::ToText(const QVariant&) const
{
    return QStringLiteral("(DATASET)");
}

} // namespace qrv::dataset
