#include "query/QvSearch.h"

#include "controls/FDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/StringField.h"
#include "platform/dialogs/DialogPresenter.h"
#include "tests/support/ScriptedDialogPresenter.h"
#include "tests/support/TestText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qrv;
using qrv::test::S;

namespace {

// Four codes with their names, shown in a grid: the name column is declared first but labelled after the code.
class SearchComponentTest : public ::testing::Test {
protected:
    SearchComponentTest()
    {
        records_ = new dataset::ClientDataSet(&owner_);
        field("NAME", S("名称"));
        field("CODE", S("编号"));
        field("HIDDEN", S("隐藏"))->SetVisible(false);
        records_->CreateDataSet();
        for (const auto& [name, code] : {std::pair{"xABy", "A1"}, {"ab  ", "A2"}, {"", "A3"}, {"cd", "A4"}}) {
            records_->Append();
            records_->FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromLatin1(name));
            records_->FieldByName(QStringLiteral("CODE"))->SetAsString(QString::fromLatin1(code));
            records_->Post();
        }
        records_->First();
        auto* source = new dataset::DataSource(&owner_);
        source->SetDataSet(records_);
        grid_ = new TFDBGrid(&owner_);
        grid_->SetDataSource(source);
        search_.SearchGrid = grid_;
    }

    dataset::Field* field(const char* name, const QString& label)
    {
        auto* f = new dataset::StringField(records_);
        f->SetFieldName(QString::fromLatin1(name));
        f->SetSize(10);
        f->SetDisplayLabel(label);
        return f;
    }

    QString code() const { return records_->FieldByName(QStringLiteral("CODE"))->AsString(); }

    // Runs the dialog; drive works it while it is up, then it is closed.
    void Run(const std::function<void(TfrmSearchDlg&)>& drive)
    {
        dialogs_.AnswerWindow([&](dialogs::ModalWindow& modal) {
            auto* dialog = qobject_cast<TfrmSearchDlg*>(modal.Widget());
            EXPECT_NE(dialog, nullptr);
            if (!dialog)
                return int(dialogs::mrCancel);
            QTimer::singleShot(0, dialog, [&drive, dialog] {
                drive(*dialog);
                dialog->btnClose->click();
            });
            return modal.Execute();
        });
        EXPECT_FALSE(search_.Execute());
    }

    // Types the text, picks the column of that field and presses "next"; answers the code of the record then.
    QString Next(TfrmSearchDlg& dialog, const QString& text, const char* fieldName = "NAME")
    {
        dialog.cbbText->setEditText(text);
        dialog.cbbFields->setCurrentIndex(int(dialog.FieldNames.indexOf(QString::fromLatin1(fieldName))));
        dialog.btnNext->click();
        return code();
    }

    QWidget owner_;
    test::ScopedScript dialogs_;
    dataset::ClientDataSet* records_;
    TFDBGrid* grid_;
    TqvSearchDialog search_;
};

TEST_F(SearchComponentTest, TheDialogMirrorsTheComponentAndListsTheVisibleColumns)
{
    search_.Caption = S("定位");
    search_.CaseSensitive = true;
    search_.WholeWordsOnly = true;
    search_.Direction = TSearchDirection::sdBackward;
    search_.Origin = TSearchOrigin::soFromBeginning;
    search_.SetSearchText(S("上次"));
    // Labels that sort differently from their order show what each kind of sorting does.
    records_->FieldByName(QStringLiteral("NAME"))->SetDisplayLabel(QStringLiteral("Name"));
    records_->FieldByName(QStringLiteral("CODE"))->SetDisplayLabel(QStringLiteral("Code"));
    for (const auto& [sort, labels] :
         {std::pair{TSearchSortFields::sfSortByFieldName, QStringList{QStringLiteral("Code"), QStringLiteral("Name")}},
          std::pair{TSearchSortFields::sfSortByFieldNo, QStringList{QStringLiteral("Name"), QStringLiteral("Code")}}}) {
        search_.SortFields = sort;
        QStringList shown;
        QStringList names;
        int current = -2;
        bool mirrored = false;
        QString caption, text;
        Run([&](TfrmSearchDlg& dialog) {
            for (int i = 0; i < dialog.cbbFields->count(); ++i)
                shown << dialog.cbbFields->itemText(i);
            names = dialog.FieldNames;
            current = dialog.cbbFields->currentIndex();
            caption = dialog.windowTitle();
            text = dialog.SearchText();
            mirrored = dialog.chkCase->isChecked() && dialog.chkWholeWords->isChecked() &&
                       dialog.rbBackward->isChecked() && !dialog.rbForward->isChecked() &&
                       dialog.rbBeginning->isChecked() && !dialog.rbCursor->isChecked();
            dialog.cbbText->setEditText(S("下次"));
        });
        EXPECT_EQ(shown, labels);
        EXPECT_EQ(names.size(), 2);
        EXPECT_EQ(names.value(0), shown.value(0) == QStringLiteral("Code") ? S("CODE") : S("NAME"));
        EXPECT_EQ(current, 0);
        EXPECT_EQ(caption, S("定位"));
        EXPECT_TRUE(mirrored);
        EXPECT_EQ(text, search_.SortFields == TSearchSortFields::sfSortByFieldName ? S("上次") : S("下次"));
        // The text of the dialog is kept for the next time.
        EXPECT_EQ(search_.SearchText(), S("下次"));
    }
}

TEST_F(SearchComponentTest, MatchingFollowsTheCaseAndWholeTextRules)
{
    search_.ShowMessages = false;
    const struct {
        const char* text;
        bool caseSensitive, whole;
        const char* found; // the code the grid stands on afterwards, from A1 searching from the beginning
    } cases[] = {
        {"ab", false, false, "A1"},  // xABy holds it without regard to case
        {"ab", true, false, "A2"},   // only the lower-case cell holds it
        {"ab", false, true, "A2"},   // the trailing blanks of "ab  " do not count
        {"AB", true, true, "A1"},    // no cell is exactly AB: the grid stays where it was
        {"", false, true, "A3"},     // an empty text finds the empty cell
        {"", false, false, "A1"},    // and occurs in every cell, the first examined included
        {"xaby", false, true, "A1"}, // whole text, any case
    };
    for (const auto& c : cases) {
        records_->First();
        QString at;
        Run([&](TfrmSearchDlg& dialog) {
            dialog.chkCase->setChecked(c.caseSensitive);
            dialog.chkWholeWords->setChecked(c.whole);
            dialog.rbBeginning->setChecked(true);
            at = Next(dialog, QString::fromLatin1(c.text));
        });
        EXPECT_EQ(at, QString::fromLatin1(c.found)) << c.text << " case " << c.caseSensitive << " whole " << c.whole;
    }
    EXPECT_TRUE(dialogs_.Requests().isEmpty());
}

TEST_F(SearchComponentTest, StepsGoFromTheCursorInTheDirectionAndTheOriginTurnsToTheCursor)
{
    search_.ShowMessages = false;
    records_->Last();
    QStringList steps;
    bool cursorAfterBeginning = false;
    Run([&](TfrmSearchDlg& dialog) {
        // From the cursor backwards: the current record is not examined.
        dialog.rbBackward->setChecked(true);
        steps << Next(dialog, QStringLiteral("A"), "CODE") << Next(dialog, QStringLiteral("A"), "CODE");
        dialog.rbForward->setChecked(true);
        steps << Next(dialog, QStringLiteral("A"), "CODE");
        // From the beginning the first record is examined, and the next step goes on from the cursor.
        dialog.rbBeginning->setChecked(true);
        steps << Next(dialog, QStringLiteral("A"), "CODE");
        cursorAfterBeginning = dialog.rbCursor->isChecked();
        steps << Next(dialog, QStringLiteral("A"), "CODE");
    });
    EXPECT_EQ(steps, QStringList({S("A3"), S("A2"), S("A3"), S("A1"), S("A2")}));
    EXPECT_TRUE(cursorAfterBeginning);
}

TEST_F(SearchComponentTest, NothingFoundLeavesTheGridWhereItWasAndSaysSo)
{
    int afterSearch = 0;
    bool reported = true;
    search_.AfterSearch = [&](TfrmSearchDlg&, bool& found) {
        ++afterSearch;
        reported = found;
    };
    const struct {
        int recNo;
        bool backward, beginning;
        const char* text;
    } cases[] = {
        {4, false, false, "cd"},  // forwards from the last record
        {1, true, false, "xABy"}, // backwards from the first record
        {2, false, true, "zz"},   // from the beginning, then from the cursor
    };
    for (const auto& c : cases) {
        records_->SetRecNo(c.recNo);
        afterSearch = 0;
        dialogs_.Answer(dialogs::mrOk, [&](const dialogs::MessageBoxRequest& request) {
            EXPECT_EQ(request.text, QStringLiteral("Search string \"%1\" not found").arg(QString::fromLatin1(c.text)));
            EXPECT_EQ(request.kind, dialogs::MessageKind::Information);
        });
        Run([&](TfrmSearchDlg& dialog) {
            (c.backward ? dialog.rbBackward : dialog.rbForward)->setChecked(true);
            (c.beginning ? dialog.rbBeginning : dialog.rbCursor)->setChecked(true);
            Next(dialog, QString::fromLatin1(c.text));
        });
        EXPECT_EQ(records_->RecNo(), c.recNo) << c.text;
        EXPECT_EQ(afterSearch, 1) << c.text;
        EXPECT_FALSE(reported);
        EXPECT_EQ(dialogs_.Pending(), 0);
    }
}

TEST_F(SearchComponentTest, ABlankTextIsRefusedWhenMessagesAreOn)
{
    dialogs_.Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
        EXPECT_EQ(request.text, QStringLiteral("The search string cannot be blank."));
        EXPECT_EQ(request.kind, dialogs::MessageKind::Error);
    });
    records_->SetRecNo(2);
    Run([&](TfrmSearchDlg& dialog) {
        dialog.rbBeginning->setChecked(true);
        Next(dialog, QString());
    });
    EXPECT_EQ(records_->RecNo(), 2);
    EXPECT_EQ(dialogs_.Pending(), 0);
    // The user's own texts replace the component's.
    TQvUserIntl intl;
    intl.UserMessages.SearchedTextBlank = S("查找的值不可为空。");
    search_.UserIntl = &intl;
    dialogs_.Answer(dialogs::mrOk, [](const dialogs::MessageBoxRequest& request) {
        EXPECT_EQ(request.text, S("查找的值不可为空。"));
    });
    Run([&](TfrmSearchDlg& dialog) { Next(dialog, QString()); });
    EXPECT_EQ(dialogs_.Pending(), 0);
}

TEST_F(SearchComponentTest, AGridWithoutAnOpenDataSetCannotBeSearched)
{
    TQvUserIntl intl;
    intl.UserMessages.InactiveDataSet = S("没有打开的资料");
    for (TQvUserIntl* user : {static_cast<TQvUserIntl*>(nullptr), &intl}) {
        search_.UserIntl = user;
        records_->Close();
        try {
            search_.Execute();
            ADD_FAILURE() << "no error";
        } catch (const ESearchError& e) {
            EXPECT_EQ(e.Message(), user ? S("没有打开的资料") : S("DataSource does not reference an active DataSet"));
        }
    }
    search_.SearchGrid = nullptr;
    search_.UserIntl = nullptr;
    EXPECT_THROW(search_.Execute(), ESearchError);
    EXPECT_TRUE(dialogs_.WindowNames().isEmpty());
}

} // namespace
