/*
 * Writes a head-body document as one table, with one row per body line and the head's key columns
 * repeated in front. It can write either to a spreadsheet file through TXLSExport or to an Excel
 * workbook through OLEExcel1. Both paths first get the capped line count from countLines and the
 * column list from exportColumns, then walk head and body in nested loops. A HeadBodyCursor is
 * held for the whole walk, so both datasets return to their rows, their controls wake and the
 * progress window closes even when writing fails.
 */
#include "datamodules/DoubleCD.h"

#include "export/OleExcel.h"
#include "export/XLSExport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisabledControls.h"
#include "platform/dialogs/DialogPresenter.h"
#include "runtime/OwnerForm.h"
#include "server/Brokers.h"

namespace qrv {

using dataset::ClientDataSet;
using dataset::Field;
using dataset::FieldType;

namespace {

// More lines than a sheet of the file format holds are not written.
constexpr int kMaxLines = 65535;

// Head and body back where they stood, their controls awake and the progress window closed, on every way out.
class HeadBodyCursor {
public:
    // The head's bookmark is taken in the initializer list, before any control is disabled; the
    // body's follows once both datasets are quiet.
    HeadBodyCursor(ClientDataSet& head, ClientDataSet& body, TOwnerForm* form)
        : head_(head), body_(body), form_(form), headPlace_(head.GetBookmark())
    {
        head_.DisableControls();
        body_.DisableControls();
        bodyPlace_ = body.GetBookmark();
    }
    ~HeadBodyCursor()
    {
        // Going back can fail when a bookmarked row no longer exists. That failure is dropped so
        // that the controls are still re-enabled and the progress window still closed below.
        try {
            if (head_.BookmarkValid(headPlace_))
                head_.GotoBookmark(headPlace_);
            if (body_.BookmarkValid(bodyPlace_))
                body_.GotoBookmark(bodyPlace_);
        } catch (const std::exception&) {
        }
        // Controls are woken in the reverse order of disabling.
        body_.EnableControls();
        head_.EnableControls();
        if (form_)
            form_->ShowProgress(0, 0, QString());
    }
    HeadBodyCursor(const HeadBodyCursor&) = delete;
    HeadBodyCursor& operator=(const HeadBodyCursor&) = delete;

private:
    ClientDataSet& head_;
    ClientDataSet& body_;
    TOwnerForm* form_;
    dataset::Bookmark headPlace_;
    dataset::Bookmark bodyPlace_;
};

} // namespace

// Fetches every head row first, since only fetched rows can be walked. For each head row the
// nested body holds that row's lines, so the counts add up. Example: heads with 40000, 30000 and 5
// lines give 70005, so the user is told and 65535 is returned. The head is left past its end; the
// caller's HeadBodyCursor moves it back.
int TdmDouble::countLines()
{
    FetchAllRows(*cdsMain);
    int total = 0;
    for (cdsMain->First(); !cdsMain->Eof(); cdsMain->Next())
        total += cdsBody1->RecordCount();
    if (total > kMaxLines)
        dialogs::ShowMessage(ToDisplay(QStringLiteral("记录数超出") + QString::number(kMaxLines) +
                                       QStringLiteral("条(共：") + QString::number(total) +
                                       QStringLiteral("条),系统将只输出前") + QString::number(kMaxLines) +
                                       QStringLiteral("条记录！")));
    return std::min(total, kMaxLines);
}

// Key entries may be qualified and spaced, so " M.TC001,TC002" yields TC001 and TC002. These are
// matched against head field names without regard to case. Head keys come first, in head field
// order, then every visible body field.
QList<Field*> TdmDouble::exportColumns() const
{
    QStringList keys;
    for (const QString& key : KeyFields().split(QLatin1Char(','), Qt::SkipEmptyParts))
        keys.append(key.trimmed().section(QLatin1Char('.'), -1));
    QList<Field*> columns;
    for (Field* field : cdsMain->Fields())
        if (keys.contains(field->FieldName(), Qt::CaseInsensitive))
            columns.append(field);
    for (Field* field : cdsBody1->Fields())
        if (field->Visible())
            columns.append(field);
    return columns;
}

bool TdmDouble::ExportHeadBodyToXlsFile()
{
    // Having nothing to export counts as success.
    if (!cdsMain->Active() || !cdsBody1->Active() || cdsBody1->IsEmpty())
        return true;
    TOwnerForm* form = Owner();
    ExportingScope running;
    QString path;
    const std::unique_ptr<TXLSExport> file = StartXlsFile(path);
    if (!file)
        return false;
    TXLSExport& writer = *file;
    {
        HeadBodyCursor cursor(*cdsMain, *cdsBody1, form);
        const int lines = countLines();
        const QString caption = ResText("sConvertStat", "查询结果转 Excel 文件进度");
        if (form)
            form->ShowProgress(0, lines, caption);
        const QList<Field*> columns = exportColumns();
        // Row 0 holds the captions, so the lines fill rows 1 to lines.
        for (int c = 0; c < columns.size(); ++c)
            writer.WriteData(TXLSExport::ckText, 0, c, columns.at(c)->DisplayName());
        int row = 1;
        // Both loops test the cap, so the export stops inside a head's lines once the last allowed
        // row is written.
        for (cdsMain->First(); !cdsMain->Eof() && row <= lines; cdsMain->Next()) {
            for (cdsBody1->First(); !cdsBody1->Eof() && row <= lines; cdsBody1->Next(), ++row) {
                for (int c = 0; c < columns.size(); ++c) {
                    Field& field = *columns.at(c);
                    // Head key columns are written as plain text; body cells take the type-aware
                    // WriteXlsCell.
                    if (field.DataSet() == cdsMain) {
                        writer.WriteData(TXLSExport::ckText, row, c, field.AsString());
                        continue;
                    }
                    WriteXlsCell(writer, *cdsBody1, form, field, row, c);
                }
                if (form)
                    form->ShowProgress(row, lines, caption);
            }
        }
    }
    return FinishXlsFile(writer, path);
}

bool TdmDouble::ExportHeadBodyToExcel()
{
    if (!cdsMain->Active() || !cdsBody1->Active() || cdsBody1->IsEmpty())
        return true;
    TOwnerForm* form = Owner();
    ExportingScope running;
    // A workbook that cannot be started ends the export with true and nothing written.
    if (!StartWorkbook())
        return true;
    bool allWritten = true;
    try {
        HeadBodyCursor cursor(*cdsMain, *cdsBody1, form);
        const int lines = countLines();
        const QString caption = ResText("sConvertStat", "查询结果转 Excel 文件进度");
        if (form)
            form->ShowProgress(0, lines, caption);
        const QList<Field*> columns = exportColumns();
        // The workbook counts from 1: captions go in row 1, lines in rows 2 to lines + 1, and list
        // column c in sheet column c + 1.
        for (int c = 0; c < columns.size(); ++c)
            OLEExcel1->WriteText(1, c + 1, nullptr, true, columns.at(c)->DisplayName());
        int row = 2;
        for (cdsMain->First(); !cdsMain->Eof() && row <= lines + 1; cdsMain->Next()) {
            for (cdsBody1->First(); !cdsBody1->Eof() && row <= lines + 1; cdsBody1->Next(), ++row) {
                for (int c = 0; c < columns.size(); ++c) {
                    Field& field = *columns.at(c);
                    // A cell that fails to convert or write is marked, and the export goes on;
                    // only the result turns false.
                    try {
                        switch (field.DataType()) {
                        case FieldType::SmallInt:
                        case FieldType::Integer:
                            // Whole numbers are written with no decimals.
                            OLEExcel1->SetDecimals(0);
                            OLEExcel1->WriteInteger(row, c + 1, true, field.AsInteger());
                            break;
                        case FieldType::FixedChar:
                            OLEExcel1->WriteText(row, c + 1, nullptr, true, field.DisplayText());
                            break;
                        case FieldType::String:
                        case FieldType::WideString:
                            OLEExcel1->WriteText(
                                row, c + 1, nullptr, true,
                                ComboDisplayText(*field.DataSet(), form, field.DisplayText(), field.FieldName()));
                            break;
                        case FieldType::Boolean:
                            OLEExcel1->WriteText(row, c + 1, nullptr, true,
                                                 field.AsBoolean() ? QStringLiteral("Y") : QStringLiteral("N"));
                            break;
                        case FieldType::Float:
                        case FieldType::Currency:
                        case FieldType::BCD:
                            // A percent mask is kept by writing the formatted text instead of the
                            // number.
                            if (field.EditMask() == PercentEditMask()) {
                                OLEExcel1->WriteText(row, c + 1, nullptr, true, field.DisplayText());
                            } else {
                                const int digits = GroupDigitsOf(field.FieldName(), -1);
                                // Without a group the number keeps the decimals it has.
                                if (digits >= 0)
                                    OLEExcel1->SetDecimals(digits);
                                // The fourth argument is true only when a group's digit count was
                                // set just above.
                                OLEExcel1->WriteFloat(row, c + 1, nullptr, digits >= 0, field.AsFloat());
                            }
                            break;
                        default: break;
                        }
                    } catch (const std::exception&) {
                        OLEExcel1->MarkCellFailed(row, c + 1);
                        allWritten = false;
                    }
                }
                if (form)
                    form->ShowProgress(row - 1, lines, caption);
            }
        }
    } catch (const std::exception&) {
        // Leaving here unwinds the cursor first; the workbook is not saved.
        return false;
    }
    // The workbook is saved only after the cursor has restored both positions and closed progress.
    SaveWorkbook();
    return allWritten;
}

} // namespace qrv
