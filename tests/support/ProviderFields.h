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

} // namespace qrv::test
