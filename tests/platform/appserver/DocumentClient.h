#pragma once

#include "platform/automation/Variant.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DispatchProvider.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace qrv::test {

// What a client holds: a connected remote data module and the head and body datasets on its pvdMain
// provider. Refused rows are collected with their messages.
struct DocumentClient {
    // `keepAlive` holds what the server object needs while it lives (its socket connection).
    explicit DocumentClient(Variant connectedServer, int packetRecords = -1, std::shared_ptr<void> keepAlive = {})
        : connection(std::move(keepAlive)), server(std::move(connectedServer)), providers(server)
    {
        head = new dataset::ClientDataSet(&owner);
        head->SetRemoteServer(&providers);
        head->SetProviderName(QStringLiteral("pvdMain"));
        head->SetPacketRecords(packetRecords);
        head->OnReconcileError = [this](dataset::ClientDataSet&, const dataset::ReconcileError& e, dataset::UpdateKind,
                                        dataset::ReconcileAction&) { refused.append(e.message); };
    }

    // Opens the head on a condition, and the body on its nested field.
    void Open(const QString& condition)
    {
        head->Close();
        head->DataRequest(VarArrayOf({condition, QString()}));
        head->Open();
        // Fields made from the packet are made anew on every open.
        if (!body)
            body = new dataset::ClientDataSet(&owner);
        body->SetDataSetField(qobject_cast<dataset::DataSetField*>(head->FieldByName(QStringLiteral("qryBody"))));
        body->Open();
    }
    QString Head(const char* field) const { return head->FieldByName(QString::fromUtf8(field))->AsString(); }

    std::shared_ptr<void> connection;
    Variant server;
    dataset::AppServerProviders providers;
    QStringList refused;
    QObject owner; // the datasets go before their providers
    dataset::ClientDataSet* head = nullptr;
    dataset::ClientDataSet* body = nullptr;
};

} // namespace qrv::test
