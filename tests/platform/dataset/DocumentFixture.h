#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/Packet.h"
#include "tests/platform/dataset/MemoryProvider.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace qrv::dataset::test {

// A document table shaped like the module's: a head (year, period, number, category, remark,
// FLAG) with its lines nested as qryBody (the head key, a sequence number, an amount, FLAG).
std::vector<FieldDesc> BodyFields();
std::vector<FieldDesc> HeadFields();
// Head i (from 1) is year "2026", period i as two digits, number "1100" + i, category "1";
// line j (from 1) of head i has sequence j as four digits and amount i * 100 + j.
PacketRow HeadRow(int i, int lines);
PacketRow BodyRow(int i, int j);
MemoryTable DocumentTable(int heads, int lines);

// The rows of a document delta as "period" for a head and "period/sequence" for a line, each
// followed by I, M or D.
QStringList PendingRows(const ClientDataSet& head);
// Undoes the steps of the log one by one, latest first, and names each by the row it took out
// of the delta (empty when the step left the delta as it was).
QStringList UndoAll(ClientDataSet& head);

// Every event of a dataset appended to a log as "name:Event" (OnValidate and OnChange of its
// fields too, as "name.FIELD:OnValidate").
class EventLog {
public:
    void Watch(ClientDataSet& dataSet);
    void Clear() { entries_.clear(); }
    const QStringList& Entries() const { return entries_; }
    QString Joined() const { return entries_.join(QStringLiteral(", ")); }
    void Add(const QString& entry) { entries_.append(entry); }

private:
    QStringList entries_;
};

// A data module's head and body datasets with declared fields, behind a memory provider.
class Documents {
public:
    explicit Documents(int heads = 3, int lines = 2, int packetRecords = -1);

    QObject module;
    MemoryProvider provider;
    MemoryRemoteServer server;
    ClientDataSet* head = nullptr;
    ClientDataSet* body = nullptr;
    DataSetField* qryBody = nullptr;

    void Open();
    // The rows of the table as the provider holds them: "period:line,line" per head.
    QStringList Stored() const;
};

} // namespace qrv::dataset::test
