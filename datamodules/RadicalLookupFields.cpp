/*
 * Stores what the user types into a customer, supplier, cost or bar-code field, either as typed
 * (after toData) or as the code picked in a lookup window opened through Brokers->OpenLookup. Each
 * setter reads its company setting: mode 1, or empty input, stores the text directly, and the
 * other modes open the lookup, mode 2 with the kind after the given one. storeLookedUp does the
 * shared work and falls back to the typed text when the lookup returns no row. Bar codes first try
 * an INVMH lookup when BarCodeModeField holds 2.
 */
#include "datamodules/RadicalCD.h"

#include "platform/dataset/Field.h"
#include "runtime/LibStrs.h"
#include "server/Brokers.h"

// Customer, supplier, account and bar-code fields: what the user types is resolved to a code through the
// lookup window, as the company's settings SYS053-SYS056 ask.
namespace qrv {

using dataset::Field;

namespace {

// The lookup kind that searches by name instead of by code follows the one that searches by code.
QString NextKind(const QString& kind)
{
    // A kind that is not a whole number comes back unchanged; otherwise its number plus one goes
    // to ZeroPad together with the kind's length, so "61" gives 62 at width 2.
    bool ok = false;
    const int number = kind.toInt(&ok);
    return ok ? ZeroPad(kind.size(), number + 1) : kind;
}

// Element 0 of row 0 of a lookup answer; none when the user picked nothing.
bool FirstCell(const Variant& answer, QString& cell)
{
    // A high bound below 0 means an empty first dimension; cell is left untouched on every false
    // return, which storeLookedUp relies on.
    if (!VarIsArray(answer) || VarArrayHighBound(answer, 1) < 0)
        return false;
    const Variant row = VarArrayGet(answer, 0);
    if (!VarIsArray(row) || VarArrayHighBound(row, 1) < 0)
        return false;
    cell = VarToStr(VarArrayGet(row, 0));
    return true;
}

} // namespace

void TdmRadical::storeLookedUp(Field& field, const QString& table, const QString& kind, const Variant& values,
                               const QString& text)
{
    // Preset to the typed text so that an empty or cancelled lookup stores that text; the field
    // gets focus either way.
    QString code = text;
    FirstCell(Brokers->OpenLookup(table, kind, values, false, QString(), 0, false, QString(), QString(), QString()),
              code);
    field.SetAsString(code);
    field.FocusControl();
}

void TdmRadical::CustomerFieldSetText(Field& field, const QString& text)
{
    const QString data = toData(text);
    const QString mode = sysValue(QStringLiteral("SYS054"));
    // Any mode other than 1 and 2, an unset one included, looks up with kind 61.
    if (text.isEmpty() || mode == QLatin1String("1")) {
        field.SetAsString(data);
        return;
    }
    storeLookedUp(field, QStringLiteral("COPMA"),
                  mode == QLatin1String("2") ? QStringLiteral("62") : QStringLiteral("61"), VarArrayOf({data}), data);
}

void TdmRadical::ProviderFieldSetText(Field& field, const QString& text, const QString& kind)
{
    const QString data = toData(text);
    const QString mode = sysValue(QStringLiteral("SYS055"));
    if (text.isEmpty() || mode == QLatin1String("1")) {
        field.SetAsString(data);
        return;
    }
    storeLookedUp(field, QStringLiteral("PURMA"), mode == QLatin1String("2") ? NextKind(kind) : kind,
                  VarArrayOf({data}), data);
}

void TdmRadical::CostFieldSetText(Field& field, const QString& text, const Variant& values, const QString& table,
                                  const QString& kind)
{
    const QString data = toData(text);
    const QString mode = sysValue(QStringLiteral("SYS056"));
    if (text.isEmpty() || mode == QLatin1String("1")) {
        field.SetAsString(data);
        return;
    }
    storeLookedUp(field, table.isEmpty() ? QStringLiteral("ACTMA") : table,
                  mode == QLatin1String("2") ? NextKind(kind) : kind,
                  VarIsEmptyOrNull(values) ? VarArrayOf({data}) : toData(values), data);
}

void TdmRadical::BarCodeFieldSetText(Field& field, const QString& text, const Variant& values, const QString& kind,
                                     const QString& table)
{
    // Unlike the other setters, empty input clears the field instead of storing converted empty
    // text.
    if (text.isEmpty()) {
        field.Clear();
        return;
    }
    const QString data = toData(text);
    const Field* modeField = BarCodeModeField();
    if (modeField && modeField->AsString() == QLatin1String("2")) {
        QString code;
        // When nothing is picked here, the SYS053 handling below still runs.
        if (FirstCell(Brokers->OpenLookup(QStringLiteral("INVMH"), QStringLiteral("01"), VarArrayOf({data}), false,
                                          QString(), 0, false, QString(), QString(), QString()),
                      code)) {
            field.SetAsString(code);
            field.FocusControl();
            return;
        }
    }
    const QString mode = sysValue(QStringLiteral("SYS053"));
    // A SYS053 value other than 1, 2 or 3 leaves the field unchanged.
    if (mode == QLatin1String("1")) {
        field.SetAsString(data);
    } else if (mode == QLatin1String("2") || mode == QLatin1String("3")) {
        storeLookedUp(field, table.isEmpty() ? QStringLiteral("INVMB") : table,
                      mode == QLatin1String("2") ? NextKind(kind) : kind,
                      VarIsEmptyOrNull(values) ? VarArrayOf({data}) : toData(values), data);
    }
}

} // namespace qrv
