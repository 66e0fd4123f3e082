#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace qrv {

class TfrmSingle;

namespace dataset {
class ClientDataSet;
}

// The colour conditions of a document window as the window uses them: the conditions of its browse grid
// (the colour filter and its menu), the condition dialog and the looks of the coloured controls.
class TFormColors {
public:
    struct Condition {
        QString value;   // the condition's SQL text
        QString message; // its caption
        QColor text, background;
        bool enabled = false;
    };

    virtual ~TFormColors() = default;
    virtual QList<Condition> GridConditions() const = 0;
    virtual void SetGridConditionEnabled(int index, bool enabled) = 0;
    // Whether the browse grid has conditions the dialog can offer.
    virtual bool HasDialog() const = 0;
    // The condition dialog; true on OK, with managed set to the user's choice.
    virtual bool EditConditions(bool& managed) = 0;
    virtual void SaveLooks() = 0;
    virtual void RestoreLooks() = 0;
    // Paints the window's single-record controls for the current colour row.
    virtual void PaintControls(dataset::ClientDataSet& colorRows) = 0;
};

// Builds a window's colour conditions from its configuration text for the given parts ("head", "body"); raises
// when the text is no valid configuration. The query layer installs it at library start; none leaves windows
// without colours.
using TFormColorsFactory =
    std::function<std::unique_ptr<TFormColors>(TfrmSingle& form, const QStringList& parts, const QString& xml)>;
TFormColorsFactory& FormColorsFactory();

} // namespace qrv
