/*
 * Gives the statement head's columns their grid titles and display widths, and is used once the
 * dataset is open.
 */
#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace qrv::test {

// The statement head's columns as the test windows title them in their grids.
inline void LabelStatementHead(dataset::ClientDataSet& head)
{
    const struct {
        const char* field;
        const char* label;
        int width;
    } columns[] = {{"TC001", "年度", 6}, {"TC002", "期别", 4},  {"TC003", "报表编号", 8},
                   {"TC004", "类别", 4}, {"TC005", "币种", 6},  {"TC006", "子公司", 8},
                   {"TC007", "来源", 4}, {"TC008", "备注", 44}, {"TC009", "报表性质", 8}};
    for (const auto& c : columns)
        if (dataset::Field* field = head.FindField(QString::fromLatin1(c.field))) {
            // Columns the dataset does not have are skipped, and each label is decoded from UTF-8
            // here.
            field->SetDisplayLabel(QString::fromUtf8(c.label));
            field->SetDisplayWidth(c.width);
        }
}

} // namespace qrv::test
