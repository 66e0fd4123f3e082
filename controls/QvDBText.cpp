/*
 * Binds a label to one field. The field data link calls showField on data and activity changes,
 * and setting the source or the field name refreshes the label at once. The text shown is the
 * field's display text, or empty when no field is linked or reading it throws.
 */
#include "controls/QvDBText.h"

#include "controls/ControlErrors.h"
#include "platform/dataset/Field.h"
#include "platform/widgets/PropertyRegistry.h"

namespace qrv {

namespace {

std::optional<TPublishedProp> dbTextProp(QObject* o, const QString& n)
{
    auto* t = static_cast<TQvDBText*>(o);
    if (n.compare(QLatin1String("datafield"), Qt::CaseInsensitive) == 0)
        return StringProp([t] { return t->DataField(); }, [t](const QString& v) { t->SetDataField(v); });
    return std::nullopt;
}

const TPropRegistration dbTextRegistration(TQvDBText::staticMetaObject, &dbTextProp);

} // namespace

TQvDBText::TQvDBText(QWidget* parent) : QLabel(parent)
{
    link_.OnDataChange = [this] { showField(); };
    link_.OnActiveChange = [this] { showField(); };
    // Nothing is written back, since the label cannot be edited.
    link_.OnUpdateData = [] {};
    setTextFormat(Qt::PlainText);
}

void TQvDBText::SetDataSource(dataset::DataSource* source)
{
    link_.SetDataSource(source);
    showField();
}

void TQvDBText::SetDataField(const QString& name)
{
    link_.SetFieldName(name);
    showField();
}

void TQvDBText::showField()
{
    QString shown;
    RunGuarded([&] {
        if (const dataset::Field* f = link_.Field())
            shown = f->DisplayText();
    });
    setText(shown);
}

} // namespace qrv
