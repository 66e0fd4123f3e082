#pragma once

#include "platform/Export.h"
#include "platform/dataset/Packet.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <vector>

namespace qrv::dataset {

// A changed row. Inserted rows carry values, deleted rows their original, modified rows both;
// an unmodified row only carries its original and the changes nested under it.
struct QRV_EXPORT DeltaRow {
    quint32 rowId = 0; // names the row in the provider's answer
    UpdateStatus status = UpdateStatus::Unmodified;
    QVariantList original;
    QVariantList values;
    std::vector<std::vector<DeltaRow>> nested; // one list per dataset column, in column order

    // Indexes of the columns whose new value differs from the original (modified rows).
    QList<int> ChangedColumns() const;
    bool operator==(const DeltaRow& other) const;
};

// The pending changes of a dataset with its nested datasets, sent in one apply.
struct QRV_EXPORT Delta {
    std::vector<FieldDesc> fields;
    std::vector<DeltaRow> rows;

    int RowCount() const; // every row at every level
    QByteArray toCbor() const;
    static Delta fromCbor(const QByteArray& bytes);
};

// A row the provider refused, with what the user is told and what the server knew.
struct QRV_EXPORT ReconcileError {
    quint32 rowId = 0;
    QString message;
    QString context;
    int errorCode = 0;
    int previousError = 0;

    bool operator==(const ReconcileError& other) const = default;
};

// The provider's answer to an apply. When committed, every row of the delta that is not in
// errors has been stored; otherwise nothing has.
struct QRV_EXPORT ApplyResult {
    bool committed = false;
    std::vector<ReconcileError> errors;

    QByteArray toCbor() const;
    static ApplyResult fromCbor(const QByteArray& bytes);
};

} // namespace qrv::dataset
