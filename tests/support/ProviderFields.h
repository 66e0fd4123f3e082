#pragma once

#include "datamodules/BaseCD.h"
#include "datamodules/SocketConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FieldFactory.h"

namespace qrv::test {

// Declares the provider's columns on the dataset as the program's data module declares its fields.
inline void DeclareFieldsOf(TdmBase& dm, dataset::ClientDataSet& dataSet, const QString& provider)
{
    dataset::ClientDataSet meta;
    meta.SetRemoteServer(dm.MIDAS);
    meta.SetProviderName(provider);
    meta.SetPacketRecords(0);
    meta.Open();
    for (const dataset::Field* column : meta.Fields()) {
        dataset::Field* field = dataset::FieldFactory::Create(column->DataType(), &dataSet);
        field->SetFieldName(column->FieldName());
        if (column->Size() > 0)
            field->SetSize(column->Size());
    }
}

// Makes the fields the open dataset made for itself persistent, as a data module declares them, so that their
// labels and widths outlive a reopen. The dataset is open again afterwards.
inline void MakeFieldsPersistent(dataset::ClientDataSet& dataSet)
{
    struct Column {
        QString name;
        dataset::FieldType type;
        int size;
    };
    QList<Column> columns;
    for (const dataset::Field* field : dataSet.Fields())
        columns.append({field->FieldName(), field->DataType(), field->Size()});
    dataSet.Close();
    for (const Column& column : columns) {
        dataset::Field* field = dataset::FieldFactory::Create(column.type, &dataSet);
        field->SetFieldName(column.name);
        if (column.size > 0)
            field->SetSize(column.size);
    }
    dataSet.Open();
}

} // namespace qrv::test
