/*
 * Exercises the two head-body exports of TdmDouble, one to an .xls file and one through the Excel
 * application, by reading the written workbook back. The fixture declares a two-column head key, a
 * non-key head column, and body lines nested on qryBody. The lines have a hidden column, a combo
 * column whose items pair a label with a value, a switch and an amount given two decimals.
 * Document appends a head and its lines with body events detached, and Written finds the single
 * .xls under client/c_data/<user>. Each test queues dialog answers before the export call, and the
 * harness gives them in order.
 */
#include "tests/datamodules/DoubleFixture.h"

#include "datamodules/DataSetEventsDetached.h"
#include "export/OleExcel.h"
#include "platform/automation/OleClassRegistry.h"
#include "platform/dataset/BooleanField.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/StringField.h"
#include "tests/export/XlsReadBack.h"

#include <QDir>

using namespace qrv;
using namespace qrv::test;
using dataset::ClientDataSet;

namespace {

// A head-body module over documents of its own: a two-column head key, a hidden head column, and lines with a
// number, an amount of two decimals, a combo column and a switch.
class DoubleExportTest : public ModuleTest<TdmDouble> {
protected:
    DoubleExportTest()
    {
        brokers_.Owner = &window_;
        ClientDataSet* head = dm_->cdsMain;
        Declare<dataset::StringField>(head, "TC001", 4, "年度");
        Declare<dataset::StringField>(head, "TC002", 2, "期间");
        Declare<dataset::StringField>(head, "TC008", 20, "备注");
        auto* lines = new dataset::DataSetField(head);
        lines->SetFieldName(QStringLiteral("qryBody"));
        ClientDataSet* body = dm_->cdsBody1;
        body->SetDataSetField(lines);
        Declare<dataset::StringField>(body, "TD005", 4, "序号");
        Declare<dataset::FloatField>(body, "TD007", 0, "金额");
        Declare<dataset::StringField>(body, "TD009", 1, "性质");
        Declare<dataset::BooleanField>(body, "TD010", 0, "抵销");
        Declare<dataset::StringField>(body, "TD011", 4, "隐藏")->SetVisible(false);
        // TD009 is shown through combo cbTD009, whose items are a label, a tab and a value. The
        // export writes the label, so the value 2 appears as 负债.
        body->SetControlType({QStringLiteral("TD009;CustomEdit;cbTD009")});
        window_.combos.insert(QStringLiteral("cbTD009"), {QStringLiteral("资产\t1"), QStringLiteral("负债\t2")});
        dm_->SetKeyFields(QStringLiteral("TC001,TC002"));
        // Two decimals for TD007, which the Excel export carries into the cell format "0.00".
        dm_->SetDigitGroup(2, QStringLiteral("cdsBody1:TD007"));
        head->CreateDataSet();
        body->Open();
        // The base folder is made here. FailuresAreReportedAndNothingIsWritten replaces it with a
        // file so that the user folder cannot be created.
        QDir().mkpath(dir_.FilePath(QStringLiteral("client/c_data")));
    }
    template <class F> F* Declare(ClientDataSet* dataSet, const char* name, int size, const char* label)
    {
        auto* field = new F(dataSet);
        field->SetFieldName(QString::fromLatin1(name));
        // Fields declared with size 0, the float and the boolean, keep their default size.
        if (size > 0)
            field->SetSize(size);
        field->SetDisplayLabel(QString::fromUtf8(label));
        return field;
    }
    // A document with that many lines, added as a program adds them.
    void Document(const char* year, const char* period, int lines)
    {
        // Detaches the body's events for the rest of this method, so appending lines runs none of
        // the module's body handlers.
        DataSetEventsDetached quiet(*dm_->cdsBody1);
        dm_->cdsMain->Append();
        Head("TC001")->SetAsString(QString::fromLatin1(year));
        Head("TC002")->SetAsString(QString::fromLatin1(period));
        for (int i = 1; i <= lines; ++i)
            dm_->cdsBody1->AppendRecord({QString::asprintf("%04d", i % 10000), i * 1.5, QString::number(1 + i % 2),
                                         i % 2 == 0, QStringLiteral("h")});
        dm_->cdsMain->Post();
    }
    QString Written() const
    {
        const QDir folder(dir_.FilePath(QStringLiteral("client/c_data/")) + brokers_.UserID);
        const QStringList files = folder.entryList({QStringLiteral("*.xls")}, QDir::Files);
        // Empty when no file or several files were written, so either case fails the path checks.
        return files.size() == 1 ? folder.filePath(files.first()) : QString();
    }

    DoubleForm window_;
};

TEST_F(DoubleExportTest, TheFileHasTheHeadKeyAndTheVisibleBodyColumnsOnEveryLine)
{
    // Three lines from two documents give a header row plus three rows. There are six columns:
    // TC001, TC002 and the four visible body columns; TC008 is not a key column and TD011 is
    // hidden.
    Document("2023", "01", 2);
    Document("2023", "02", 1);
    dm_->cdsMain->First();
    dm_->cdsBody1->Last();
    QString opened;
    dm_->OpenDocument = [&](const QString& path) {
        opened = path;
        return true;
    };
    // Answering Yes to the open prompt makes the export call OpenDocument with the written path.
    harness_.Dialogs().Answer(dialogs::mrYes);
    ASSERT_TRUE(dm_->ExportHeadBodyToXlsFile());
    const QString path = Written();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(harness_.Dialogs().Requests().size(), 1);
    EXPECT_EQ(harness_.Dialogs().Requests().last().text,
              QStringLiteral("转出文档: \r") + path + QStringLiteral("\r\r是否打开文档?"));
    EXPECT_EQ(opened, path);
    // Both cursors back where they stood.
    EXPECT_EQ(dm_->cdsMain->RecNo(), 1);
    EXPECT_EQ(dm_->cdsBody1->RecNo(), 2);
    // Progress is reported per line, reaching 3/3, and is reset to 0/0 at the end.
    EXPECT_TRUE(window_.progress.contains(QStringLiteral("3/3")));
    EXPECT_EQ(window_.progress.last(), QStringLiteral("0/0"));

    FreexlBook book(path);
    ASSERT_EQ(book.OpenResult(), FREEXL_OK);
    EXPECT_EQ(book.Rows(), 4u);
    EXPECT_EQ(book.Columns(), 6);
    const QStringList labels = {"年度", "期间", "序号", "金额", "性质", "抵销"};
    for (int c = 0; c < labels.size(); ++c)
        EXPECT_EQ(book.Cell(0, c).text, labels.at(c)) << c;
    EXPECT_EQ(book.Cell(1, 0).text, QStringLiteral("2023"));
    EXPECT_EQ(book.Cell(3, 1).text, QStringLiteral("02"));
    EXPECT_EQ(book.Cell(2, 2).text, QStringLiteral("0002"));
    EXPECT_DOUBLE_EQ(book.Cell(2, 3).number, 3.0);
    EXPECT_EQ(book.Cell(1, 4).text, QStringLiteral("负债"));
    EXPECT_EQ(book.Cell(2, 4).text, QStringLiteral("资产"));
    EXPECT_EQ(book.Cell(1, 5).text, QStringLiteral("N"));
    EXPECT_EQ(book.Cell(2, 5).text, QStringLiteral("Y"));
}

TEST_F(DoubleExportTest, TheApplicationWritesAmountsWithTheirGroupsDecimals)
{
    Document("2023", "01", 2);
    harness_.Dialogs().Answer(dialogs::mrNo);
    ASSERT_TRUE(dm_->ExportHeadBodyToExcel());
    const QString path = Written();
    ASSERT_FALSE(path.isEmpty());
    // The application connection is expected closed once the export returns.
    EXPECT_FALSE(dm_->OLEExcel1->Connected());
    FreexlBook book(path);
    ASSERT_EQ(book.OpenResult(), FREEXL_OK);
    EXPECT_EQ(book.SheetName(), QStringLiteral("KTRV31"));
    EXPECT_EQ(book.Cell(0, 3).text, QStringLiteral("金额"));
    EXPECT_EQ(book.Cell(2, 0).text, QStringLiteral("2023"));
    EXPECT_DOUBLE_EQ(book.Cell(2, 3).number, 3.0);
    EXPECT_EQ(book.Cell(1, 4).text, QStringLiteral("负债"));
    EXPECT_EQ(book.Cell(2, 5).text, QStringLiteral("Y"));
    EXPECT_TRUE(ReadBiff(path).FormatOf(2, 3).contains(QStringLiteral("0.00")))
        << ReadBiff(path).FormatOf(2, 3).toStdString();
}

TEST_F(DoubleExportTest, MoreLinesThanASheetTakesAreCutAfterTheUserIsTold)
{
    Document("2023", "01", 35000);
    Document("2023", "02", 35000);
    harness_.Dialogs().Answer(dialogs::mrOk);
    harness_.Dialogs().Answer(dialogs::mrNo);
    ASSERT_TRUE(dm_->ExportHeadBodyToXlsFile());
    const auto& shown = harness_.Dialogs().Requests();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.first().text, QStringLiteral("记录数超出65535条(共：70000条),系统将只输出前65535条记录！"));
    FreexlBook book(Written());
    ASSERT_EQ(book.OpenResult(), FREEXL_OK);
    EXPECT_EQ(book.Rows(), 65536u);
    EXPECT_EQ(book.Cell(65535, 1).text, QStringLiteral("02"));
}

TEST_F(DoubleExportTest, DocumentsWithoutLinesAreNotExported)
{
    // A head without lines, and then a closed head, export nothing: each call returns true, asks
    // nothing and creates no user folder.
    dm_->cdsMain->Append();
    Head("TC001")->SetAsString(QStringLiteral("2023"));
    dm_->cdsMain->Post();
    EXPECT_TRUE(dm_->ExportHeadBodyToXlsFile());
    EXPECT_TRUE(dm_->ExportHeadBodyToExcel());
    dm_->cdsMain->Close();
    EXPECT_TRUE(dm_->ExportHeadBodyToXlsFile());
    EXPECT_TRUE(harness_.Dialogs().Requests().isEmpty());
    EXPECT_FALSE(QDir(dir_.FilePath(QStringLiteral("client/c_data/")) + brokers_.UserID).exists());
}

TEST_F(DoubleExportTest, FailuresAreReportedAndNothingIsWritten)
{
    Document("2023", "01", 1);
    {
        // Makes creating Excel.Application throw within this block. The export reports it and
        // still returns true.
        ScopedOleClass missing(QStringLiteral("Excel.Application"),
                               []() -> Dispatch { throw AutomationError(QStringLiteral("not installed")); });
        harness_.Dialogs().Answer(dialogs::mrOk);
        EXPECT_TRUE(dm_->ExportHeadBodyToExcel());
        EXPECT_EQ(harness_.Dialogs().Requests().last().text, QStringLiteral("创建新的 EXCEL 文件"));
    }
    // Replacing c_data with a file makes the user folder impossible to create. The xls export then
    // returns false and the Excel one true, each with its own message.
    QDir(dir_.FilePath(QStringLiteral("client"))).rmdir(QStringLiteral("c_data"));
    dir_.Write(QStringLiteral("client/c_data"), "not a folder");
    const QString folder = dir_.FilePath(QStringLiteral("client/c_data/")) + brokers_.UserID;
    harness_.Dialogs().Answer(dialogs::mrOk);
    EXPECT_FALSE(dm_->ExportHeadBodyToXlsFile());
    EXPECT_EQ(harness_.Dialogs().Requests().last().text,
              QStringLiteral("创建目录：") + folder + QStringLiteral(" 失败!"));
    harness_.Dialogs().Answer(dialogs::mrOk);
    EXPECT_TRUE(dm_->ExportHeadBodyToExcel());
    EXPECT_EQ(harness_.Dialogs().Requests().last().text, QStringLiteral("创建目录") + folder + QStringLiteral("失败!"));
    EXPECT_EQ(harness_.Dialogs().Requests().last().kind, dialogs::MessageKind::Error);
}

} // namespace
