#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/DataSetTableModel.h"
#include "tests/platform/dataset/DocumentFixture.h"

#include <QStringList>

namespace qrv::test {

// A table model over the head dataset of the document fixture (TC001…TC008, FLAG, qryBody).
struct ModelGrid {
    explicit ModelGrid(int heads = 3, int lines = 1, int packetRecords = -1) : docs(heads, lines, packetRecords)
    {
        docs.Open();
        source.SetDataSet(docs.head);
        model.SetDataSource(&source);
    }

    dataset::ClientDataSet* Head() const { return docs.head; }
    int Column(const char* field) const { return model.ColumnOf(docs.head->FieldByName(QString::fromUtf8(field))); }
    QModelIndex Index(int row, const char* field) const { return model.index(row, Column(field)); }
    // The display texts of a column, top to bottom.
    QStringList Texts(const char* field) const
    {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << Index(row, field).data().toString();
        return texts;
    }
    // Fills the key of a new head and its remark.
    void Fill(const QString& period, const QString& remark) const
    {
        dataset::ClientDataSet* ds = docs.head;
        ds->FieldByName(QStringLiteral("TC001"))->SetAsString(QStringLiteral("2026"));
        ds->FieldByName(QStringLiteral("TC002"))->SetAsString(period);
        ds->FieldByName(QStringLiteral("TC003"))->SetAsString(QStringLiteral("N") + period);
        ds->FieldByName(QStringLiteral("TC004"))->SetAsString(QStringLiteral("1"));
        ds->FieldByName(QStringLiteral("TC008"))->SetAsString(remark);
    }

    dataset::test::Documents docs;
    dataset::DataSource source;
    DataSetTableModel model;
};

} // namespace qrv::test
