/*
 * Tests the single-table module's two exports of a dataset: ExportToXlsFile writes the spreadsheet
 * file itself, and ExportToExcel drives the spreadsheet application through its automation class.
 * Each writes one file, named KTRV31_ plus a time stamp, into the user's folder under
 * client/c_data. Each then asks whether to open the file, reports progress on the form, and
 * returns the dataset to the record it stood on. The file is read back with FreeXL to check
 * labels, combo texts and numbers. A folder that cannot be made, a file that cannot be written and
 * an application that cannot start are each reported with an error message.
 */
#include "tests/datamodules/SingleFixture.h"

#include "export/OleExcel.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/IntegerField.h"
#include "platform/dataset/StringField.h"
#include "tests/export/XlsReadBack.h"

#include <QDateTime>
#include <QDir>

using namespace qrv;
using namespace qrv::test;
using dataset::ClientDataSet;

namespace {

// A one-table module over a small dataset of its own: a combo column, a number of two decimals, a percentage and
// an integer.
class SingleExportTest : public ModuleTest<TdmSingle> {
protected:
    SingleExportTest()
    {
        // The dataset is parented to the module, which deletes it. The fields are declared in the
        // order the record values below follow.
        data_ = new ClientDataSet(dm_.get());
        data_->setObjectName(QStringLiteral("cdsData"));
        auto* kind = new dataset::StringField(data_);
        kind->SetFieldName(QStringLiteral("TC009"));
        kind->SetSize(1);
        kind->SetDisplayLabel(QStringLiteral("报表性质"));
        auto* amount = new dataset::FloatField(data_);
        amount->SetFieldName(QStringLiteral("TD007"));
        amount->SetDisplayLabel(QStringLiteral("金额"));
        auto* rate = new dataset::FloatField(data_);
        rate->SetFieldName(QStringLiteral("RATE"));
        // RATE gets the module's percent mask and text handler. Only the application export writes
        // it as 12.50%; the file export writes the plain 0.125.
        dm_->PercentFieldEditMask(*rate);
        rate->OnGetText = TdmRadical::Handler(static_cast<TdmRadical*>(dm_.get()), &TdmRadical::PercentFieldGetText);
        auto* lines = new dataset::IntegerField(data_);
        lines->SetFieldName(QStringLiteral("LINES"));
        // HIDDEN is not visible and is left out, which is why the book has four columns for five
        // fields.
        auto* hidden = new dataset::StringField(data_);
        hidden->SetFieldName(QStringLiteral("HIDDEN"));
        hidden->SetSize(4);
        hidden->SetVisible(false);
        // TC009 is tied to combo cbTC009, whose items are text, a tab, then the stored value. The
        // export therefore writes the text for stored 1 and 2.
        data_->SetControlType({QStringLiteral("TC009;CustomEdit;cbTC009")});
        form_.combos.insert(QStringLiteral("cbTC009"), {QStringLiteral("资产负债表\t1"), QStringLiteral("损益表\t2")});
        // Gives cdsData's TD007 two decimals, which the application export writes as a 0.00
        // format.
        dm_->SetDigitGroup(2, QStringLiteral("cdsData:TD007"));
        data_->CreateDataSet();
        data_->AppendRecord({QStringLiteral("1"), 1234.5, 0.125, 3, QStringLiteral("x")});
        data_->AppendRecord({QStringLiteral("2"), -7.25, 0.5, 0, QStringLiteral("y")});
        // The tests expect RecNo 1 after an export, so both exports must come back to this record.
        data_->First();
        // The installation comes with its data folder.
        QDir().mkpath(dir_.FilePath(QStringLiteral("client/c_data")));
    }
    // The only file in the user's export folder.
    QString Written() const
    {
        // Returns empty when the folder holds no .xls file or several, so a test fails in either
        // case.
        const QDir folder(dir_.FilePath(QStringLiteral("client/c_data/")) + brokers_.UserID);
        const QStringList files = folder.entryList({QStringLiteral("*.xls")}, QDir::Files);
        return files.size() == 1 ? folder.filePath(files.first()) : QString();
    }

    ClientDataSet* data_ = nullptr;
};

TEST_F(SingleExportTest, TheFileExportWritesLabelsNumbersAndComboTextsAndOffersToOpenIt)
{
    QString opened;
    // Opening the document is hooked so the test sees the path. With the Yes answer, the export
    // calls it with the written file.
    dm_->OpenDocument = [&](const QString& path) {
        opened = path;
        return true;
    };
    harness_.Dialogs().Answer(dialogs::mrYes);
    // The date is taken before exporting. The name starts with KTRV31_ and this date, and its
    // length matches a fourteen-digit time stamp.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd"));
    ASSERT_TRUE(dm_->ExportToXlsFile(data_, &form_));

    const QString path = Written();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("KTRV31_") + stamp)) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).fileName().size(), QStringLiteral("KTRV31_yyyymmddhhnnss.xls").size());
    const dialogs::MessageBoxRequest& asked = harness_.Dialogs().Requests().last();
    EXPECT_EQ(asked.kind, dialogs::MessageKind::Confirmation);
    EXPECT_EQ(asked.text, QStringLiteral("转出文档: \r") + path + QStringLiteral("\r\r是否打开文档?"));
    EXPECT_EQ(opened, path);
    // Back on the record it stood on, the progress over both records and closed.
    EXPECT_EQ(data_->RecNo(), 1);
    // Progress is reported per record up to 2/2 and reset to 0/0 at the end.
    EXPECT_EQ(form_.progress.last(), QStringLiteral("0/0"));
    EXPECT_TRUE(form_.progress.contains(QStringLiteral("2/2")));
    EXPECT_EQ(form_.progressCaption, QStringLiteral("查询结果转 Excel 文件进度"));
    EXPECT_FALSE(TdmSingle::Exporting());

    FreexlBook book(path);
    ASSERT_EQ(book.OpenResult(), FREEXL_OK);
    EXPECT_EQ(book.Columns(), 4);
    // Three rows: the label row and the two records.
    EXPECT_EQ(book.Rows(), 3u);
    EXPECT_EQ(book.Cell(0, 0).text, QStringLiteral("报表性质"));
    EXPECT_EQ(book.Cell(0, 1).text, QStringLiteral("金额"));
    EXPECT_EQ(book.Cell(0, 3).text, QStringLiteral("LINES"));
    EXPECT_EQ(book.Cell(1, 0).text, QStringLiteral("资产负债表"));
    EXPECT_EQ(book.Cell(2, 0).text, QStringLiteral("损益表"));
    EXPECT_DOUBLE_EQ(book.Cell(1, 1).number, 1234.5);
    EXPECT_DOUBLE_EQ(book.Cell(2, 1).number, -7.25);
    // Without formats a percentage is the number it holds.
    EXPECT_DOUBLE_EQ(book.Cell(1, 2).number, 0.125);
    // The integer may come back as an integer cell or as a number cell, so both are accepted.
    EXPECT_EQ(book.Cell(1, 3).type == FREEXL_CELL_INT ? double(book.Cell(1, 3).integer) : book.Cell(1, 3).number, 3.0);
}

TEST_F(SingleExportTest, TheApplicationExportWritesFormatsAndShowsTheDocumentOnYes)
{
    // No means the document is not opened. The application connection is closed anyway.
    harness_.Dialogs().Answer(dialogs::mrNo);
    ASSERT_TRUE(dm_->ExportToExcel(data_, &form_, true));
    const QString path = Written();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(harness_.Dialogs().Requests().last().text,
              QStringLiteral("转出文档: \r") + path + QStringLiteral("\r\r是否打开文档?"));
    EXPECT_FALSE(dm_->OLEExcel1->Connected());
    EXPECT_EQ(data_->RecNo(), 1);
    EXPECT_EQ(form_.progress.last(), QStringLiteral("0/0"));

    FreexlBook book(path);
    ASSERT_EQ(book.OpenResult(), FREEXL_OK);
    EXPECT_EQ(book.SheetName(), QStringLiteral("KTRV31"));
    EXPECT_EQ(book.Cell(0, 1).text, QStringLiteral("金额"));
    EXPECT_EQ(book.Cell(2, 0).text, QStringLiteral("损益表"));
    EXPECT_DOUBLE_EQ(book.Cell(1, 1).number, 1234.5);
    EXPECT_EQ(book.Cell(1, 2).text, QStringLiteral("12.50%"));
    const BiffSheet sheet = ReadBiff(path);
    // Two decimals from the field's group, the percentage as its text.
    EXPECT_TRUE(sheet.FormatOf(1, 1).contains(QStringLiteral("0.00"))) << sheet.FormatOf(1, 1).toStdString();
}

TEST_F(SingleExportTest, NothingIsExportedFromAClosedOrEmptyDataset)
{
    // The dataset is first closed, then open but empty. Every call answers true, shows no message
    // and makes no user folder.
    ClientDataSet empty;
    auto* field = new dataset::StringField(&empty);
    field->SetFieldName(QStringLiteral("A"));
    field->SetSize(1);
    EXPECT_TRUE(dm_->ExportToXlsFile(&empty, &form_));
    EXPECT_TRUE(dm_->ExportToExcel(&empty, &form_, true));
    empty.CreateDataSet();
    EXPECT_TRUE(dm_->ExportToXlsFile(&empty, &form_));
    EXPECT_TRUE(dm_->ExportToExcel(&empty, &form_, false));
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
    EXPECT_FALSE(QDir(dir_.FilePath(QStringLiteral("client/c_data/")) + brokers_.UserID).exists());
}

TEST_F(SingleExportTest, AFolderThatCannotBeMadeIsReportedByBothExports)
{
    // c_data is a file: the user's folder cannot be made under it.
    QDir(dir_.FilePath(QStringLiteral("client"))).rmdir(QStringLiteral("c_data"));
    // Writing a file named c_data in place of the removed folder makes the user's folder
    // impossible to create.
    dir_.Write(QStringLiteral("client/c_data"), "not a folder");
    const QString folder = dir_.FilePath(QStringLiteral("client/c_data/")) + brokers_.UserID;
    harness_.Dialogs().Answer(dialogs::mrOk);
    // The file export answers false on the failed folder and the application export answers true.
    // Their messages are worded differently, one with a colon and spaces and one without.
    EXPECT_FALSE(dm_->ExportToXlsFile(data_, &form_));
    EXPECT_EQ(harness_.Dialogs().Requests().last().text,
              QStringLiteral("创建目录：") + folder + QStringLiteral(" 失败!"));
    EXPECT_EQ(harness_.Dialogs().Requests().last().kind, dialogs::MessageKind::Error);

    harness_.Dialogs().Answer(dialogs::mrOk);
    EXPECT_TRUE(dm_->ExportToExcel(data_, &form_, true));
    EXPECT_EQ(harness_.Dialogs().Requests().last().text, QStringLiteral("创建目录") + folder + QStringLiteral("失败!"));
    EXPECT_EQ(harness_.Dialogs().Requests().last().kind, dialogs::MessageKind::Error);
}

TEST_F(SingleExportTest, AFileThatCannotBeWrittenIsReported)
{
    // Every name the export could choose in the next minutes is taken by a folder.
    const QDateTime now = QDateTime::currentDateTime();
    const QString folder = dir_.FilePath(QStringLiteral("client/c_data/")) + brokers_.UserID + QLatin1Char('/');
    // 180 folders cover three minutes of possible time stamps, so whichever name the export picks
    // is already taken.
    for (int s = 0; s < 180; ++s)
        QDir().mkpath(folder + QStringLiteral("KTRV31_") + now.addSecs(s).toString(QStringLiteral("yyyyMMddHHmmss")) +
                      QStringLiteral(".xls"));

    harness_.Dialogs().Answer(dialogs::mrOk);
    EXPECT_FALSE(dm_->ExportToXlsFile(data_, &form_));
    const QString text = harness_.Dialogs().Requests().last().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("create file: ") + folder + QStringLiteral("KTRV31_")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(".xls  failed!"))) << text.toStdString();

    harness_.Dialogs().Answer(dialogs::mrOk);
    // The application export still answers true and reports the failed save as an error.
    EXPECT_TRUE(dm_->ExportToExcel(data_, &form_, true));
    const QString saveText = harness_.Dialogs().Requests().last().text;
    EXPECT_TRUE(saveText.startsWith(QStringLiteral("保存为----> ") + folder + QStringLiteral("KTRV31_")))
        << saveText.toStdString();
    EXPECT_TRUE(saveText.endsWith(QStringLiteral(".xls 失败!"))) << saveText.toStdString();
    EXPECT_EQ(harness_.Dialogs().Requests().last().kind, dialogs::MessageKind::Error);
}

TEST_F(SingleExportTest, WithoutTheSpreadsheetApplicationNothingIsExported)
{
    {
        // While missing is in scope, creating the automation class throws. The export reports the
        // error, answers true and writes no file.
        ScopedOleClass missing(QStringLiteral("Excel.Application"),
                               []() -> Dispatch { throw AutomationError(QStringLiteral("not installed")); });
        harness_.Dialogs().Answer(dialogs::mrOk);
        EXPECT_TRUE(dm_->ExportToExcel(data_, &form_, true));
    }
    EXPECT_EQ(harness_.Dialogs().Requests().last().text, QStringLiteral("创建新的 EXCEL 文件"));
    EXPECT_EQ(harness_.Dialogs().Requests().last().kind, dialogs::MessageKind::Error);
    EXPECT_TRUE(Written().isEmpty());
}

} // namespace

TEST_F(SingleExportTest, AnEmptyNumberIsAnEmptyCellOfTheFile)
{
    // A third record with an empty TD007. The file export must write an empty cell for it, not an
    // error text.
    data_->AppendRecord({QStringLiteral("1"), QVariant(), 0.25, 5, QStringLiteral("z")});
    dm_->OpenDocument = [](const QString&) { return true; };
    harness_.Dialogs().Answer(dialogs::mrNo);
    ASSERT_TRUE(dm_->ExportToXlsFile(data_, &form_));
    FreexlBook book(Written());
    ASSERT_EQ(book.OpenResult(), FREEXL_OK);
    ASSERT_EQ(book.Rows(), 4u);
    EXPECT_TRUE(book.Cell(3, 1).type == FREEXL_CELL_NULL || book.Cell(3, 1).text.isEmpty());
    EXPECT_NE(book.Cell(3, 1).text, QStringLiteral("Error!"));
    EXPECT_DOUBLE_EQ(book.Cell(3, 2).number, 0.25);
}
