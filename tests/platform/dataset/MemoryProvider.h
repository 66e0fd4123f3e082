#pragma once

#include "platform/dataset/Provider.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qrv::dataset::test {

// A table set held in memory: the rows of one provider with their nested rows, and the key
// columns of each level (nested levels by the name of their dataset column).
struct MemoryTable {
    std::vector<FieldDesc> fields;
    std::vector<PacketRow> rows;
    QStringList keyFields;
    std::map<QString, QStringList> nestedKeys;
};

// A provider over a MemoryTable that behaves as a server-side query and transaction would: it
// hands out packets from a read position, filters by the condition of the last data request
// ("FIELD = 'value' and …", "1=2", empty for all) and orders by its second element ("F1,F2
// desc"); an apply runs on a copy that replaces the table only when it commits. Updates and
// deletes are refused when the row's key is gone or its FLAG (or, without FLAG, any original
// value) differs from the stored one; inserts when the key exists. RefuseIf refuses more rows.
class MemoryProvider : public Provider {
public:
    explicit MemoryProvider(MemoryTable table);

    Packet GetRecords(const RecordsRequest& request) override;
    ApplyResult ApplyUpdates(const Delta& delta, int maxErrors) override;
    QVariant DataRequest(const QVariant& data) override;
    int RowCount() override;

    const MemoryTable& Table() const { return table_; }
    MemoryTable& Table() { return table_; }

    // A message refuses the row; level 0 is the top level.
    std::function<QString(const DeltaRow& row, int level)> RefuseIf;
    // Thrown from ApplyUpdates before anything is done, as a lost connection would.
    bool FailNextApply = false;
    int GetRecordsCalls = 0;
    int ApplyCalls = 0;
    std::vector<RecordsRequest> Requests;
    QVariant LastDataRequest;
    Delta LastDelta;

private:
    std::vector<PacketRow> selected() const;
    bool matches(const PacketRow& row) const;

    MemoryTable table_;
    QString condition_;
    QString order_;
    std::vector<PacketRow> snapshot_;
    std::size_t position_ = 0;
    bool started_ = false;
};

// Names providers for datasets, as a connection to an application server does.
class MemoryRemoteServer : public RemoteServer {
public:
    void Add(const QString& name, Provider* provider) { providers_[name.toUpper()] = provider; }
    Provider* FindProvider(const QString& name) override;

private:
    std::map<QString, Provider*> providers_;
};

} // namespace qrv::dataset::test
