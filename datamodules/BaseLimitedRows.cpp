/*
 * Asks the application server which rows of a nested dataset the user's base-data rights let them
 * see, for the keys of the head or, for F prefixes, of cdsBody1. The returned keys of visible rows
 * are compared with each row's padded key to name up to four hidden rows, and the dataset is left
 * on the first hidden one. Errors in asking or in reading the reply are logged and never reach the
 * caller.
 */
#include "datamodules/BaseCD.h"

#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisabledControls.h"
#include "platform/os/CodePage.h"
#include "runtime/LogFile.h"
#include "server/Brokers.h"

namespace qrv {

using dataset::ClientDataSet;
using dataset::Field;

namespace {

// At most this many hidden rows are named; ";..." says there are more.
constexpr int kNamedRows = 4;

QString Message(const std::exception& e)
{
    const auto* own = dynamic_cast<const Exception*>(&e);
    // What() is decoded as local 8-bit text for exceptions not of the own Exception type.
    return own ? own->Message() : QString::fromLocal8Bit(e.what());
}

// The key of the current row as the server writes the keys of the visible rows: each value padded with
// blanks to its field's size, joined by "-".
QString RowKey(const ClientDataSet& dataSet, const QStringList& keyColumns)
{
    QStringList parts;
    for (const QString& column : keyColumns) {
        // Columns the dataset lacks are left out of the key.
        const Field* field = dataSet.FindField(column);
        if (!field)
            continue;
        QString value = field->AsString();
        // The padding is the field size minus the value's byte length in that code page: size 6
        // and "A1" of 2 bytes give "A1    ".
        const int pad = field->Size() - os::CodePage::ByteLength(value, 936);
        if (pad > 0)
            value += QString(pad, QLatin1Char(' '));
        parts.append(value);
    }
    return parts.join(QLatin1Char('-'));
}

} // namespace

bool TdmBase::GetBaseLimitedRows(ClientDataSet* dataSet, const QString& prefix, QString& rows)
{
    rows.clear();
    bool allowed = true;
    // No dataset, a closed one or an empty one gives true with rows empty.
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return allowed;
    const QString tag = Brokers ? Brokers->ProgramID : QString();
    // "F11" becomes "F11_", while "F11_" stays as it is.
    const QString keyPrefix = prefix.contains(QLatin1Char('_')) ? prefix : prefix + QLatin1Char('_');
    QStringList keyColumns;
    for (const QString& key :
         serverValue(keyPrefix + QStringLiteral("KEY")).split(QLatin1Char(','), Qt::SkipEmptyParts))
        keyColumns.append(key.trimmed().section(QLatin1Char('.'), -1));

    Variant reply;
    try {
        QString condition;
        if (keyPrefix.startsWith(QLatin1Char('F'), Qt::CaseInsensitive)) {
            const ClientDataSet* body = findDataSet(QStringLiteral("cdsBody1"));
            // Without cdsBody1 the condition stays empty and the server is still asked.
            if (body)
                condition =
                    KeyCondition(*body, serverValue(QStringLiteral("D11_KEY")),
                                 serverValue(QStringLiteral("D11_TABLE")), serverValue(QStringLiteral("F11_KEY")));
        } else {
            condition = KeyCondition(*cdsMain, KeyFields(), serverValue(keyPrefix + QStringLiteral("TABLE")),
                                     serverValue(keyPrefix + QStringLiteral("KEY")));
        }
        reply =
            OleCall(AppServer, QStringLiteral("GetBaseLimitedRecs"), {keyPrefix, condition, dataSet->RecordCount()});
    } catch (const std::exception& e) {
        WriteLog(tag, QStringLiteral("BaseCD-876(对单身或子单身加基础数据权限时出错):") + Message(e),
                 QStringLiteral("D"));
        // When the server cannot be asked, every row counts as visible.
        return allowed;
    }

    try {
        const int visible = VarToInt(VarArrayGet(reply, 0));
        if (visible == 0) {
            rows = QStringLiteral("ALL");
            allowed = false;
        } else if (visible > 0 && visible != dataSet->RecordCount()) {
            allowed = false;
            QStringList keys;
            const Variant shown = VarArrayGet(reply, 1);
            for (int i = VarArrayLowBound(shown, 1); i <= VarArrayHighBound(shown, 1); ++i)
                keys.append(VarToStr(VarArrayGet(shown, i)));
            dataset::DisabledControls quiet(*dataSet);
            const dataset::Bookmark start = dataSet->GetBookmark();
            dataset::Bookmark first;
            QStringList hidden;
            dataSet->First();
            // With rows r1 to r6 and r1, r3 visible, the scan collects r2, r4, r5, r6 and stops at
            // four without calling Next.
            while (!dataSet->Eof() && hidden.size() < kNamedRows) {
                const QString key = RowKey(*dataSet, keyColumns);
                if (!keys.contains(key)) {
                    if (hidden.isEmpty())
                        first = dataSet->GetBookmark();
                    hidden.append(key);
                }
                if (hidden.size() < kNamedRows)
                    dataSet->Next();
            }
            rows = hidden.join(QLatin1Char(';'));
            if (hidden.size() >= kNamedRows)
                rows += QStringLiteral(";...");
            // When no scanned row was hidden the dataset goes back to where it started.
            dataSet->GotoBookmark(hidden.isEmpty() ? start : first);
        }
    } catch (const std::exception& e) {
        WriteLog(tag, QStringLiteral("BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):") + Message(e),
                 QStringLiteral("D"));
    }
    return allowed;
}

} // namespace qrv
