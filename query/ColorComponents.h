#pragma once

#include "forms/FormColors.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace qrv {

class TFDBGrid;
class TColorQBEForm;

namespace dataset {
class ClientDataSet;
class Field;
} // namespace dataset

// One condition of a colour component: its SQL text (the server decides which rows meet it), its colours and the
// caption the condition dialog shows.
struct TColorCondition {
    QString Value;
    QColor ColorX, BkColor;
    QString Extra;
    QString Msg;
    bool Enabled = false;

    void Assign(const TColorCondition& other);
};

// One coloured control (a grid, a body column of the body grid, a single-record control) with its conditions and
// the look it had before it was coloured.
struct TColorComponent {
    QPointer<QWidget> Control;
    std::vector<TColorCondition> Conditions;
    QString Name;
    QFont SavedFont;
    QPalette SavedPalette;
    QString BodyField;
};

// How a colour style ("bkcolor=255;colorx=0;bold=Y") paints a cell.
struct TCellLook {
    std::optional<QColor> background, text;
    bool bold = false, italic = false;
};

// The colour conditions of a document window, built from the program's configuration text: its components,
// the painting of grid cells and controls, and the condition dialog of the browse grid.
class TColorComponents : public TFormColors {
public:
    // Raises "颜色管理xml格式错误" when the text does not parse.
    TColorComponents(QWidget* form, const QStringList& parts, const QString& xml);
    ~TColorComponents() override;

    // The grid whose colour rows and key a painter reads.
    struct GridRows {
        TFDBGrid* grid = nullptr;
        std::function<dataset::ClientDataSet*()> rows;
        std::function<QString()> keyFields;
    };
    // Colours the cells of the grid from now on.
    void AttachGrid(const GridRows& source);

    std::vector<std::unique_ptr<TColorComponent>>& Components() { return components_; }
    TColorComponent* Find(const QString& controlName, const QString& bodyField = QString()) const;
    TColorComponent* FindBodyField(const QString& bodyField) const;

    // The value of key in a colour style: the text after "key=" up to the next ";"; a lone apostrophe is empty.
    static QString StyleValue(const QString& style, const QString& key);
    // A colour written as the decimal of 0x00BBGGRR; none when the text is no such number.
    static std::optional<QColor> DecodeColor(const QString& text);
    static QColor Complement(const QColor& colour);
    // The look of a cell of the grid for the painted record, on a cell whose own text colour is cellText.
    TCellLook PaintGridCell(TFDBGrid& grid, const dataset::Field* column, dataset::ClientDataSet* colorRows,
                            const QString& keyFields, const QColor& cellText) const;

    // TFormColors
    QList<Condition> GridConditions() const override;
    void SetGridConditionEnabled(int index, bool enabled) override;
    bool HasDialog() const override;
    bool EditConditions(bool& managed) override;
    void SaveLooks() override;
    void RestoreLooks() override;
    void PaintControls(dataset::ClientDataSet& colorRows) override;

private:
    void read(const QString& part, const QString& xml);
    TColorComponent* browseComponent() const;

    QPointer<QWidget> form_;
    std::vector<std::unique_ptr<TColorComponent>> components_;
    QList<GridRows> grids_;
    std::vector<std::pair<QPointer<TFDBGrid>, const void*>> painters_;
    TColorQBEForm* dialog_ = nullptr;
};

// Installs the window colour factory; the library does it at start.
void InstallColorConditions();

} // namespace qrv
