/*
 * Turns the colour-management configuration text of a document window into coloured grid cells and
 * controls. The constructor reads the enabled components of each requested part, with their
 * conditions, and binds each one to a widget of the form. AttachGrid registers a ConditionPainter
 * with a grid's model. On every paint the painter asks PaintGridCell, which finds the painted
 * record's row in the colour dataset by the key fields and turns its style text into a TCellLook.
 * Controls that are not grids are coloured instead by PaintControls from the current colour row,
 * and SaveLooks and RestoreLooks keep and put back their look. The browse grid's conditions are
 * listed and switched through a TColorQBEForm that is created on first use and deleted with this
 * object.
 */
#include "query/ColorComponents.h"

#include "config/XmlValues.h"
#include "controls/FDBGrid.h"
#include "datamodules/DoubleCD.h"
#include "forms/SingleCF.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/CellPainter.h"
#include "platform/widgets/DataSetTableModel.h"
#include "query/ColorQBE.h"

#include <QApplication>

#include <pugixml.hpp>

namespace qrv {

namespace {

// Object name of the body grid; every body component other than the grid itself is bound to this
// widget.
constexpr auto kBodyGrid = "gdBody1";

// Turns a comma list of key fields, which may be qualified, into the semicolon list passed to
// Lookup, keeping only the text after the last dot: "m.ID, m.Line" gives "ID;Line", and "" or ","
// gives an empty text.
QString keyList(const QString& keyFields)
{
    QStringList keys;
    for (const QString& key : keyFields.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const QString name = key.section(QLatin1Char('.'), -1).trimmed(); !name.isEmpty())
            keys << name;
    return keys.join(QLatin1Char(';'));
}

// The colour row of the painted record of dataSet, read without moving the colour rows.
QString styleOf(dataset::ClientDataSet& rows, const QString& keyFields, const dataset::ClientDataSet& painted,
                const QString& fieldName)
{
    const QString keys = keyList(keyFields);
    if (keys.isEmpty() || !rows.FindField(fieldName))
        return QString();
    // Key values are taken in key order from the painted record; a key field that the painted
    // dataset lacks gives no style.
    QVariantList values;
    for (const QString& key : keys.split(QLatin1Char(';'))) {
        const dataset::Field* field = painted.FindField(key);
        if (!field)
            return QString();
        values << field->AsVariant();
    }
    // One key is looked up with its bare value and several keys with a list, so "ID;Line" with 7
    // and 2 searches for [7, 2]; the text of the value returned is the style.
    return rows.Lookup(keys, values.size() == 1 ? values.first() : QVariant(values), fieldName).toString();
}

// Whether the control's own colour may be replaced: white, the window colour or the button face.
bool plainColour(const QColor& colour)
{
    // The comparison uses the application palette, so a control whose background was set to any
    // other colour keeps that colour in PaintControls.
    const QPalette palette = QApplication::palette();
    return colour == QColor(Qt::white) || colour == palette.color(QPalette::Base) ||
           colour == palette.color(QPalette::Window) || colour == palette.color(QPalette::Button);
}

// Each query about a cell recomputes its look through PaintGridCell and calls the rows and key
// functions again, so it always uses whatever data module the form has at that moment.
class ConditionPainter : public CellPainter {
public:
    ConditionPainter(const TColorComponents& colors, TColorComponents::GridRows source)
        : colors_(colors), source_(std::move(source))
    {
    }

    std::optional<QColor> Background(int, dataset::Field* field) override { return look(field).background; }
    std::optional<QColor> Foreground(int, dataset::Field* field) override { return look(field).text; }
    std::optional<QFont> Font(int, dataset::Field* field, const QFont& font) override
    {
        const TCellLook l = look(field);
        // With neither bold nor italic set, the model keeps its own font; otherwise styling only
        // adds, so a font that is already bold stays bold.
        if (!l.bold && !l.italic)
            return std::nullopt;
        QFont styled = font;
        styled.setBold(styled.bold() || l.bold);
        styled.setItalic(styled.italic() || l.italic);
        return styled;
    }

private:
    TCellLook look(const dataset::Field* field) const
    {
        if (!source_.grid)
            return {};
        return colors_.PaintGridCell(*source_.grid, field, source_.rows ? source_.rows() : nullptr,
                                     source_.keyFields ? source_.keyFields() : QString(),
                                     source_.grid->palette().color(QPalette::Text));
    }

    // The owner's destructor removes this painter from each grid that still exists.
    const TColorComponents& colors_;
    TColorComponents::GridRows source_;
};

QString translated(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

void TColorCondition::Assign(const TColorCondition& other)
{
    Value = other.Value;
    ColorX = other.ColorX;
    BkColor = other.BkColor;
    Msg = other.Msg;
    Enabled = other.Enabled;
}

// Each part is read from the whole text in turn, so components come part by part in the order
// given; a parse failure throws before any later part is read.
TColorComponents::TColorComponents(QWidget* form, const QStringList& parts, const QString& xml) : form_(form)
{
    for (const QString& part : parts)
        read(part, xml);
}

TColorComponents::~TColorComponents()
{
    // The guarded grid pointer lets only grids that still exist be asked to drop their painter,
    // and the stored address identifies that painter.
    for (const auto& [grid, painter] : painters_)
        if (grid)
            grid->Model()->RemovePainter(static_cast<const CellPainter*>(painter));
    delete dialog_;
}

void TColorComponents::read(const QString& part, const QString& xml)
{
    pugi::xml_document document;
    const QByteArray utf8 = xml.toUtf8();
    if (!document.load_buffer(utf8.constData(), size_t(utf8.size())))
        throw Exception(translated("颜色管理xml格式错误"));
    // Only components with enable="Y" under the part's element are read, so disabled ones never
    // become components.
    const QByteArray path = QStringLiteral("//colormanager/%1/component[@enable=\"Y\"]").arg(part).toUtf8();
    for (const pugi::xpath_node& selected : document.select_nodes(path.constData())) {
        const pugi::xml_node element = selected.node();
        auto component = std::make_unique<TColorComponent>();
        component->Name = QString::fromUtf8(element.attribute("name").value());
        // A body component other than the grid itself colours one column of the body grid.
        if (part == QLatin1String("body") && component->Name != QLatin1String(kBodyGrid))
            component->BodyField = component->Name;
        // For example, a body component named Qty gets BodyField "Qty" and is bound to the body
        // grid, while a component named gdHead is bound to the widget named gdHead.
        const QString controlName = component->BodyField.isEmpty() ? component->Name : QString::fromLatin1(kBodyGrid);
        // When the form or the widget is missing, Control stays null; Find, PaintGridCell and the
        // control painting then skip that component.
        component->Control = form_ ? form_->findChild<QWidget*>(controlName) : nullptr;
        for (const pugi::xml_node condition : element.children("condition")) {
            TColorCondition c;
            c.Value = QString::fromUtf8(condition.attribute("value").value());
            // Colours that are missing or not a valid number fall back to black text on white;
            // Enabled starts false.
            c.ColorX =
                DecodeColor(QString::fromUtf8(condition.attribute("colorx").value())).value_or(QColor(Qt::black));
            c.BkColor =
                DecodeColor(QString::fromUtf8(condition.attribute("bkcolor").value())).value_or(QColor(Qt::white));
            c.Msg = QString::fromUtf8(condition.attribute("msg").value());
            component->Conditions.push_back(c);
        }
        components_.push_back(std::move(component));
    }
}

void TColorComponents::AttachGrid(const GridRows& source)
{
    if (!source.grid)
        return;
    grids_.append(source);
    // The model shares ownership of the painter; painters_ keeps only its address so that it can
    // be removed later.
    auto painter = std::make_shared<ConditionPainter>(*this, source);
    painters_.emplace_back(source.grid, painter.get());
    source.grid->Model()->AddPainter(painter);
}

// Matches the widget name and the body field exactly, with case; a component whose widget was not
// found never matches.
TColorComponent* TColorComponents::Find(const QString& controlName, const QString& bodyField) const
{
    for (const auto& c : components_)
        if (c->Control && c->Control->objectName() == controlName && c->BodyField == bodyField)
            return c.get();
    return nullptr;
}

// Unlike Find, this ignores case and never matches an empty name, so grid-wide and single-control
// components are never returned.
TColorComponent* TColorComponents::FindBodyField(const QString& bodyField) const
{
    for (const auto& c : components_)
        if (!bodyField.isEmpty() && c->BodyField.compare(bodyField, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

QString TColorComponents::StyleValue(const QString& style, const QString& key)
{
    const QString marker = key + QLatin1Char('=');
    // The key is searched anywhere in the text, ignoring case, and the first hit wins: in
    // "bkcolor=255;colorx=0;bold=Y", colorx starts at 12, its value starts at 19 and ends at the
    // ';' at 20, giving "0". The last key runs to the end of the text.
    const qsizetype at = style.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    const qsizetype start = at + marker.size();
    const qsizetype end = style.indexOf(QLatin1Char(';'), start);
    const QString value = style.mid(start, end < 0 ? -1 : end - start);
    return value == QLatin1String("'") ? QString() : value;
}

std::optional<QColor> TColorComponents::DecodeColor(const QString& text)
{
    bool ok = false;
    // The trimmed text must be a decimal number from 0 to 16777215: "255" gives red (255,0,0) and
    // "16711680" gives blue, while "-1", "red" or an empty text give none.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0 || value > 0xFFFFFF)
        return std::nullopt;
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QColor TColorComponents::Complement(const QColor& colour)
{
    // Each channel is mirrored, so red (255,0,0) becomes cyan (0,255,255).
    return QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
}

TCellLook TColorComponents::PaintGridCell(TFDBGrid& grid, const dataset::Field* column,
                                          dataset::ClientDataSet* colorRows, const QString& keyFields,
                                          const QColor& cellText) const
{
    TCellLook look;
    // A cell without its colour row is painted as always.
    try {
        const dataset::ClientDataSet* painted = grid.DataSet();
        if (!colorRows || !colorRows->Active() || !painted || !column)
            return look;
        const QString gridName = grid.objectName();
        // When the column has a component of its own, only that component may colour it, so a
        // grid-wide style does not mix into it.
        const bool columnHasComponent = FindBodyField(column->FieldName()) != nullptr;
        for (const auto& c : components_) {
            if (c->Control != &grid)
                continue;
            // For gdBody1 with a component Qty, a cell in column Qty takes the Qty style; a cell
            // in column Price takes the gdBody1 style if the colour rows have a gdBody1 field, and
            // no style if they do not.
            const bool restricted = !colorRows->FindField(gridName) || !c->BodyField.isEmpty() || columnHasComponent;
            if (restricted && c->BodyField.compare(column->FieldName(), Qt::CaseInsensitive) != 0)
                continue;
            const QString style =
                styleOf(*colorRows, keyFields, *painted, c->BodyField.isEmpty() ? gridName : c->BodyField);
            if (style.isEmpty())
                continue;
            // Components are applied in configuration order: a later colour replaces an earlier
            // one, while bold and italic stay set once set.
            if (auto bk = DecodeColor(StyleValue(style, QStringLiteral("bkcolor"))))
                look.background = bk;
            if (auto text = DecodeColor(StyleValue(style, QStringLiteral("colorx"))))
                look.text = text;
            look.bold = look.bold || StyleValue(style, QStringLiteral("bold")) == QLatin1String("Y");
            look.italic = look.italic || StyleValue(style, QStringLiteral("italic")) == QLatin1String("Y");
        }
        // Text in the colour of its background would not be read.
        if (look.background && *look.background == look.text.value_or(cellText))
            look.text = Complement(*look.background);
    } catch (const std::exception&) {
        // Any failure gives the default look rather than one that is only partly filled.
        return TCellLook();
    }
    return look;
}

// Only the browse grid's own component feeds the condition list and the dialog, so a window
// without a gdHead component has neither.
TColorComponent* TColorComponents::browseComponent() const
{
    for (const auto& c : components_)
        if (c->Name == QLatin1String("gdHead") && c->BodyField.isEmpty())
            return c.get();
    return nullptr;
}

QList<TFormColors::Condition> TColorComponents::GridConditions() const
{
    QList<Condition> conditions;
    if (const TColorComponent* c = browseComponent())
        for (const TColorCondition& condition : c->Conditions)
            conditions.append({condition.Value, condition.Msg, condition.ColorX, condition.BkColor, condition.Enabled});
    return conditions;
}

void TColorComponents::SetGridConditionEnabled(int index, bool enabled)
{
    // An index out of range, or a window without a browse component, is ignored.
    if (TColorComponent* c = browseComponent(); c && index >= 0 && index < int(c->Conditions.size()))
        c->Conditions[size_t(index)].Enabled = enabled;
}

bool TColorComponents::HasDialog() const
{
    return browseComponent() != nullptr;
}

bool TColorComponents::EditConditions(bool& managed)
{
    TColorComponent* c = browseComponent();
    if (!c)
        return false;
    // The dialog is created once on the form and then reused; Brokers is copied only at creation
    // and only when the form is a TfrmSingle.
    if (!dialog_) {
        dialog_ = CreateForm<TColorQBEForm>(form_.data());
        if (auto* single = qobject_cast<TfrmSingle*>(form_.data()))
            dialog_->Brokers = single->Brokers();
    }
    // Returns false when there is no browse component or the dialog is cancelled; on OK the dialog
    // has written Enabled into the conditions and the new switch into managed.
    return dialog_->EditConditions(managed, c->Conditions);
}

void TColorComponents::SaveLooks()
{
    // Grids are skipped because the painters colour their cells. RestoreLooks puts back what the
    // last SaveLooks stored, so SaveLooks has to run before PaintControls.
    for (const auto& c : components_)
        if (c->Control && !qobject_cast<TFDBGrid*>(c->Control.data())) {
            c->SavedFont = c->Control->font();
            c->SavedPalette = c->Control->palette();
        }
}

void TColorComponents::RestoreLooks()
{
    for (const auto& c : components_)
        if (c->Control && !qobject_cast<TFDBGrid*>(c->Control.data())) {
            c->Control->setFont(c->SavedFont);
            c->Control->setPalette(c->SavedPalette);
        }
}

void TColorComponents::PaintControls(dataset::ClientDataSet& colorRows)
{
    for (const auto& c : components_) {
        QWidget* control = c->Control.data();
        if (!control || qobject_cast<TFDBGrid*>(control))
            continue;
        // Only the roles the widget uses for its background and text are changed, so the same
        // steps work for any kind of control.
        QPalette palette = control->palette();
        QFont font = control->font();
        const QPalette::ColorRole back = control->backgroundRole();
        const QPalette::ColorRole text = control->foregroundRole();
        // A colour row that cannot be read leaves the control plain white.
        try {
            // The style is the colour-row field named after the widget, read from the current
            // record.
            const QString style = colorRows.FieldByName(control->objectName())->AsString();
            // Bold and italic are cleared first, so a style without them removes what an earlier
            // paint set.
            font.setBold(false);
            font.setItalic(false);
            if (auto bk = DecodeColor(StyleValue(style, QStringLiteral("bkcolor")));
                bk && plainColour(palette.color(back)))
                palette.setColor(back, *bk);
            if (const QString x = StyleValue(style, QStringLiteral("colorx")); !x.isEmpty()) {
                const std::optional<QColor> colour = DecodeColor(x);
                // A colorx that is present but not a colour throws, which gives the control the
                // white look set in the catch; a bad bkcolor is simply ignored.
                if (!colour)
                    throw Exception(x);
                // The text colour is compared with the background just set: colorx 16777215 on a
                // white background gives black text.
                palette.setColor(text, *colour == palette.color(back) ? Complement(*colour) : *colour);
            }
            font.setBold(StyleValue(style, QStringLiteral("bold")) == QLatin1String("Y"));
            font.setItalic(StyleValue(style, QStringLiteral("italic")) == QLatin1String("Y"));
        } catch (const std::exception&) {
            palette.setColor(back, Qt::white);
            palette.setColor(text, Qt::white);
            font.setBold(false);
            font.setItalic(false);
        }
        // Without auto-fill, the widget does not fill its background with the palette's background
        // role.
        control->setAutoFillBackground(true);
        control->setPalette(palette);
        control->setFont(font);
    }
}

void InstallColorConditions()
{
    // Replaces any factory installed before. Each window gets its own TColorComponents, with its
    // head grid attached and its body grid too when it has one.
    FormColorsFactory() = [](TfrmSingle& form, const QStringList& parts,
                             const QString& xml) -> std::unique_ptr<TFormColors> {
        auto colors = std::make_unique<TColorComponents>(&form, parts, xml);
        // These functions look up the form's data module at each paint; when there is no module,
        // rows are null and cells keep their default look.
        colors->AttachGrid({form.gdHead,
                            [&form]() -> dataset::ClientDataSet* {
                                TdmBase* dm = form.BaseModule();
                                return dm ? dm->cdsMainColor : nullptr;
                            },
                            [&form] {
                                TdmBase* dm = form.BaseModule();
                                return dm ? dm->KeyFields() : QString();
                            }});
        if (auto* body = form.findChild<TFDBGrid*>(QString::fromLatin1(kBodyGrid)))
            colors->AttachGrid({body,
                                [&form]() -> dataset::ClientDataSet* {
                                    // Body colour rows and keys exist only on a double data
                                    // module; with any other module the body grid stays
                                    // uncoloured.
                                    auto* dm = dynamic_cast<TdmDouble*>(form.BaseModule());
                                    return dm ? dm->cdsBodyColor : nullptr;
                                },
                                [&form] {
                                    auto* dm = dynamic_cast<TdmDouble*>(form.BaseModule());
                                    return dm ? dm->BodyKeys() : QString();
                                }});
        return colors;
    };
}

} // namespace qrv
