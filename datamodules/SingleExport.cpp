/*
 * Exports the visible fields of a client dataset to a spreadsheet in one of two ways: by driving
 * the automation object OLEExcel1, or by writing an .xls file through TXLSExport. Both paths fetch
 * every row first and write a header row of display names. They then write one row per record with
 * one cell per visible field, updating the owner form's progress. An ExportCursor puts the dataset
 * back when its block ends. Files go into a per-user c_data folder, named by program id and
 * timestamp, and the user is asked whether to open the result. ExportingScope raises a
 * process-wide counter that Exporting() reads.
 */
#include "datamodules/SingleCD.h"

#include "config/CadrelleINI.h"
#include "export/OleExcel.h"
#include "export/XLSExport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DisabledControls.h"
#include "platform/dialogs/DialogPresenter.h"
#include "runtime/OwnerForm.h"
#include "server/Brokers.h"

#include <QDateTime>
#include <QDir>

#include <atomic>

namespace qrv {

using dataset::ClientDataSet;
using dataset::Field;
using dataset::FieldType;

namespace {

// This is a counter rather than a flag, so overlapping exports keep Exporting() true until the
// last one ends.
std::atomic<int> exporting{0};

// The dataset back where it stood with its controls awake and the progress window closed, on every way out.
class ExportCursor {
public:
    // The bookmark is taken before controls are disabled, so it records the position the user saw.
    ExportCursor(ClientDataSet& dataSet, TOwnerForm* form, const QString& caption)
        : dataSet_(dataSet), form_(form), caption_(caption), bookmark_(dataSet.GetBookmark())
    {
        dataSet_.DisableControls();
    }
    // Restoring the position may fail, but its errors are swallowed so that EnableControls and the
    // progress reset still run and the destructor never throws.
    ~ExportCursor()
    {
        try {
            if (dataSet_.BookmarkValid(bookmark_))
                dataSet_.GotoBookmark(bookmark_);
        } catch (const std::exception&) {
        }
        dataSet_.EnableControls();
        if (form_)
            form_->ShowProgress(0, 0, caption_);
    }
    // A copy would restore the position and re-enable the controls twice.
    ExportCursor(const ExportCursor&) = delete;
    ExportCursor& operator=(const ExportCursor&) = delete;

private:
    ClientDataSet& dataSet_;
    TOwnerForm* form_;
    QString caption_;
    dataset::Bookmark bookmark_;
};

} // namespace

TdmSingle::ExportingScope::ExportingScope()
{
    ++exporting;
}

TdmSingle::ExportingScope::~ExportingScope()
{
    --exporting;
}

bool TdmSingle::Exporting()
{
    return exporting > 0;
}

// Builds the user data path + "c_data/" + user id, creating any missing levels. When the folder
// cannot be made, it shows an error and answers an empty string, which callers treat as "stop".
// plainMessage chooses a fixed text passed through ToDisplay instead of the resource text.
QString TdmSingle::ExportFolder(bool plainMessage)
{
    const TCadrelleIniC config;
    const QString folder = config.UserDataPath() + QStringLiteral("c_data/") + (Brokers ? Brokers->UserID : QString());
    // A fresh installation has no c_data yet.
    if (QDir(folder).exists() || QDir().mkpath(folder))
        return folder;
    if (plainMessage)
        ShowError(ToDisplay(QStringLiteral("创建目录：") + folder + QStringLiteral(" 失败!")));
    else
        ShowError(ResText("sCreateDirError", "创建目录%s失败!").replace(QStringLiteral("%s"), folder));
    return QString();
}

// The name has one-second resolution, so two exports in the same second get the same file name.
QString TdmSingle::ExportFileName(const QString& folder) const
{
    return folder + QLatin1Char('/') + (Brokers ? Brokers->ProgramID : QString()) + QLatin1Char('_') +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".xls");
}

// Yes is the default button. Only Yes answers true, so closing the box counts as No.
bool TdmSingle::AskOpenDocument(const QString& question)
{
    dialogs::MessageBoxRequest request;
    const TOwnerForm* form = Owner();
    request.caption = form ? form->FormCaption() : QString();
    request.text = question;
    request.kind = dialogs::MessageKind::Confirmation;
    request.buttons = {dialogs::StandardButton(dialogs::mrYes), dialogs::StandardButton(dialogs::mrNo)};
    request.buttons.first().isDefault = true;
    return dialogs::DialogPresenter::Current().ShowMessage(request) == dialogs::mrYes;
}

// Writes one cell according to the field's type. Floating types with the percent edit mask keep
// their display text. Other floating types become numbers only when withFormats is set, and plain
// text otherwise. Types that are not listed write nothing.
void TdmSingle::exportCell(Field& field, ClientDataSet& dataSet, TOwnerForm* form, int row, int column,
                           bool withFormats)
{
    switch (field.DataType()) {
    case FieldType::String:
    case FieldType::WideString:
        OLEExcel1->WriteText(row, column, nullptr, true,
                             ComboDisplayText(dataSet, form, field.DisplayText(), field.FieldName()));
        break;
    case FieldType::SmallInt:
    case FieldType::Integer:
        // The decimal count is set before each numeric write because the float branch may have
        // left a different count behind.
        OLEExcel1->SetDecimals(0);
        OLEExcel1->WriteInteger(row, column, true, field.AsInteger());
        break;
    case FieldType::Boolean:
        OLEExcel1->WriteText(row, column, nullptr, true, field.AsBoolean() ? QStringLiteral("Y") : QStringLiteral("N"));
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        if (field.EditMask() == PercentEditMask()) {
            OLEExcel1->WriteText(row, column, nullptr, true, field.DisplayText());
        } else if (withFormats) {
            OLEExcel1->SetDecimals(GroupDigitsOf(field.FieldName(), 7));
            OLEExcel1->WriteFloat(row, column, nullptr, true, field.AsFloat());
        } else {
            OLEExcel1->WriteText(row, column, nullptr, true, field.Text());
        }
        break;
    case FieldType::FixedChar: OLEExcel1->WriteText(row, column, nullptr, true, field.DisplayText()); break;
    default: break;
    }
}

// A null, inactive or empty dataset counts as success. A workbook that cannot be started also
// answers true, after StartWorkbook has shown its error, and so do save failures, which
// SaveWorkbook shows itself. Only an exception escaping the export answers false.
bool TdmSingle::ExportToExcel(ClientDataSet* dataSet, TOwnerForm* form, bool withFormats)
{
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return true;
    ExportingScope running;
    try {
        if (!StartWorkbook())
            return true;
        {
            const QString caption = ResText("sConvertStat", "查询结果转 Excel 文件进度");
            ExportCursor cursor(*dataSet, form, caption);
            int total = 0;
            const QList<Field*> fields = fetchForExport(*dataSet, form, caption, total);
            for (int c = 0; c < fields.size(); ++c)
                OLEExcel1->WriteText(1, c + 1, nullptr, true, fields.at(c)->DisplayName());
            // Cells are 1-based: row 1 holds the header, so data starts at row 2.
            int row = 2;
            for (dataSet->First(); !dataSet->Eof(); dataSet->Next(), ++row) {
                for (int c = 0; c < fields.size(); ++c) {
                    try {
                        exportCell(*fields.at(c), *dataSet, form, row, c + 1, withFormats);
                    } catch (const std::exception&) {
                        // A failing cell is marked and the rest of the row is still written.
                        OLEExcel1->MarkCellFailed(row, c + 1);
                    }
                }
                if (form)
                    form->ShowProgress(row - 1, total, caption);
            }
        }
        SaveWorkbook();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// On failure it shows an error and calls AttachApplication(false). An error from that call is
// swallowed so the false answer still comes back.
bool TdmSingle::StartWorkbook()
{
    try {
        OLEExcel1->AttachApplication(true);
        OLEExcel1->ShowApplication(false);
        OLEExcel1->NewWorkbook();
        OLEExcel1->SetSheetName(Brokers ? Brokers->ProgramID : QString());
        return true;
    } catch (const std::exception&) {
        ShowError(ResText("sFailedCreateExcell", "创建新的 EXCEL 文件"));
        try {
            OLEExcel1->AttachApplication(false);
        } catch (const std::exception&) {
        }
        return false;
    }
}

// When the folder cannot be made, nothing is saved and ExportFolder has already shown why. After a
// save, Yes shows the application and No calls AttachApplication(false).
void TdmSingle::SaveWorkbook()
{
    const QString folder = ExportFolder(false);
    if (folder.isEmpty())
        return;
    const QString path = ExportFileName(folder);
    try {
        OLEExcel1->SaveAs(path);
    } catch (const std::exception&) {
        ShowError(ResText("sSaveAsError", "保存为----> %s 失败!").replace(QStringLiteral("%s"), path));
        return;
    }
    if (AskOpenDocument(ResText("sOpenDoc", "转出文档: \r%s\r\r是否打开文档?").replace(QStringLiteral("%s"), path)))
        OLEExcel1->ShowApplication(true);
    else
        OLEExcel1->AttachApplication(false);
}

// Returns false only when the file cannot be started. Rows and columns are 0-based here: the
// header is row 0, so the row counter also equals the number of records written for the progress
// display.
bool TdmSingle::ExportToXlsFile(ClientDataSet* dataSet, TOwnerForm* form)
{
    if (!dataSet || !dataSet->Active() || dataSet->IsEmpty())
        return true;
    ExportingScope running;
    QString path;
    const std::unique_ptr<TXLSExport> file = StartXlsFile(path);
    if (!file)
        return false;
    TXLSExport& writer = *file;
    {
        const QString caption = ResText("sConvertStat", "查询结果转 Excel 文件进度");
        ExportCursor cursor(*dataSet, form, caption);
        int total = 0;
        const QList<Field*> fields = fetchForExport(*dataSet, form, caption, total);
        for (int c = 0; c < fields.size(); ++c)
            writer.WriteData(TXLSExport::ckText, 0, c, fields.at(c)->DisplayName());
        int row = 1;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next(), ++row) {
            for (int c = 0; c < fields.size(); ++c) {
                Field& field = *fields.at(c);
                WriteXlsCell(writer, *dataSet, form, field, row, c);
            }
            if (form)
                form->ShowProgress(row, total, caption);
        }
    }
    return FinishXlsFile(writer, path);
}

// Currency and BCD fields fall to the default branch, as do strings, and are written as text
// through ComboDisplayText.
void TdmSingle::WriteXlsCell(TXLSExport& writer, ClientDataSet& dataSet, TOwnerForm* form, Field& field, int row,
                             int column)
{
    switch (field.DataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Float:
        // An empty number is an empty cell, not a number that fails.
        writer.WriteData(field.IsNull() ? TXLSExport::ckText : TXLSExport::ckNumber, row, column, field.AsString());
        break;
    case FieldType::Boolean:
        writer.WriteData(TXLSExport::ckText, row, column,
                         field.AsBoolean() ? QStringLiteral("Y") : QStringLiteral("N"));
        break;
    default:
        writer.WriteData(TXLSExport::ckText, row, column,
                         ComboDisplayText(dataSet, form, field.DisplayText(), field.FieldName()));
    }
}

// The path is set before the stream is created, so it holds the attempted name even when null is
// returned.
std::unique_ptr<TXLSExport> TdmSingle::StartXlsFile(QString& path)
{
    const QString folder = ExportFolder(true);
    if (folder.isEmpty())
        return nullptr;
    path = ExportFileName(folder);
    auto writer = std::make_unique<TXLSExport>(path);
    try {
        writer->CreateStream(path);
    } catch (const std::exception&) {
        dialogs::ShowMessage(QStringLiteral("create file: ") + path + QStringLiteral("  failed!"));
        return nullptr;
    }
    return writer;
}

// Progress is shown before and after FetchAllRows because RecordCount can grow once every row is
// fetched. total receives the final count. Only visible fields are returned, in dataset order.
QList<Field*> TdmSingle::fetchForExport(ClientDataSet& dataSet, TOwnerForm* form, const QString& caption, int& total)
{
    if (form)
        form->ShowProgress(0, dataSet.RecordCount(), caption);
    FetchAllRows(dataSet);
    total = dataSet.RecordCount();
    if (form)
        form->ShowProgress(0, total, caption);
    QList<Field*> fields;
    for (Field* field : dataSet.Fields())
        if (field->Visible())
            fields.append(field);
    return fields;
}

bool TdmSingle::FinishXlsFile(TXLSExport& writer, const QString& path)
{
    // The page is stored before the stream is closed so that its data reaches the file.
    writer.StorePage();
    writer.CloseStream();
    // The document is opened only when the user answers Yes and an OpenDocument callback is set.
    // The method answers true either way.
    if (AskOpenDocument(ToDisplay(QStringLiteral("转出文档: \r") + path + QStringLiteral("\r\r") +
                                  QStringLiteral("是否打开文档?"))) &&
        OpenDocument)
        OpenDocument(path);
    return true;
}

} // namespace qrv
