/*
 * The base painter answers nothing for every hook, so a link that overrides only some of them
 * leaves the rest to other painters. FunctionPainter forwards to its callbacks, and StripesPainter
 * colours rows by parity and marks the dataset's current row.
 */
#include "platform/widgets/CellPainter.h"

#include "platform/dataset/ClientDataSet.h"

namespace qrv {

CellPainter::~CellPainter() = default;

std::optional<QColor> CellPainter::Background(int, dataset::Field*)
{
    return std::nullopt;
}

std::optional<QColor> CellPainter::Foreground(int, dataset::Field*)
{
    return std::nullopt;
}

std::optional<QFont> CellPainter::Font(int, dataset::Field*, const QFont&)
{
    return std::nullopt;
}

FunctionPainter::FunctionPainter(Rule background, Rule foreground)
    : background_(std::move(background)), foreground_(std::move(foreground))
{
}

std::optional<QColor> FunctionPainter::Background(int row, dataset::Field* field)
{
    // An empty callback gives no answer, like the base class.
    return background_ ? background_(row, field) : std::nullopt;
}

std::optional<QColor> FunctionPainter::Foreground(int row, dataset::Field* field)
{
    return foreground_ ? foreground_(row, field) : std::nullopt;
}

StripesPainter::StripesPainter(const dataset::ClientDataSet* dataSet) : dataSet_(dataSet) {}

std::optional<QColor> StripesPainter::Background(int row, dataset::Field*)
{
    // The current row is checked first so its colour wins over the stripe; with a null dataset
    // only the stripes apply. Row 0 is record 1 and takes OddRecColor, row 1 takes EvenRecColor.
    if (dataSet_ && row == dataSet_->ViewIndex())
        return FocusRecColor;
    // Record numbers count from 1: the first row is odd.
    return row % 2 == 0 ? OddRecColor : EvenRecColor;
}

} // namespace qrv
