#pragma once

#include "platform/dataset/Field.h"

#include <QList>
#include <QPointer>

namespace qrv::dataset {

// The nested rows of the current record. A dataset bound to this field (SetDataSetField) shows
// them and follows the record as its dataset moves.
class QRV_EXPORT DataSetField : public Field {
    Q_OBJECT

public:
    explicit DataSetField(QObject* parent = nullptr);
    ~DataSetField() override;

    // The first dataset bound to the field, not a clone of it.
    ClientDataSet* NestedDataSet() const;
    // Every dataset bound to the field: the nested dataset and its clones.
    QList<ClientDataSet*> NestedDataSets() const;

protected:
    QString ToText(const QVariant& stored) const override;

private:
    friend class ClientDataSet;
    QList<QPointer<ClientDataSet>> nested_;
};

} // namespace qrv::dataset
