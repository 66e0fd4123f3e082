#pragma once

#include "platform/Export.h"

#include <QColor>
#include <QFont>

#include <functional>
#include <optional>

namespace qrv::dataset {
class ClientDataSet;
class Field;
} // namespace qrv::dataset

namespace qrv {

// One link of a grid's colour chain. The painters of a model are asked in order and a later
// answer overrides an earlier one, so rules added later (colour conditions) win over the
// stripes. While a painter runs, the dataset's fields read the painted row.
class QRV_EXPORT CellPainter {
public:
    virtual ~CellPainter();
    // row: the position among the rows shown (0-based).
    virtual std::optional<QColor> Background(int row, dataset::Field* field);
    virtual std::optional<QColor> Foreground(int row, dataset::Field* field);
    // The cell's font, starting from what the earlier painters gave (bold or italic conditions).
    virtual std::optional<QFont> Font(int row, dataset::Field* field, const QFont& font);
};

// A painter made of two callbacks, either of which may be empty.
class QRV_EXPORT FunctionPainter : public CellPainter {
public:
    using Rule = std::function<std::optional<QColor>(int row, dataset::Field* field)>;
    FunctionPainter(Rule background, Rule foreground = {});
    std::optional<QColor> Background(int row, dataset::Field* field) override;
    std::optional<QColor> Foreground(int row, dataset::Field* field) override;

private:
    Rule background_;
    Rule foreground_;
};

// Rows in two colours by record number (odd, even) and the current record in a third.
class QRV_EXPORT StripesPainter : public CellPainter {
public:
    explicit StripesPainter(const dataset::ClientDataSet* dataSet);

    QColor OddRecColor = QColor(251, 255, 236);
    QColor EvenRecColor = QColor(206, 249, 231);
    QColor FocusRecColor = QColor(183, 220, 242);

    std::optional<QColor> Background(int row, dataset::Field* field) override;

private:
    const dataset::ClientDataSet* dataSet_;
};

} // namespace qrv
