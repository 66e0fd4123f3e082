/*
 * Tests a head-body data module through DoubleFixture. ConnectDocument opens the head cdsMain with
 * its lines in cdsBody1, and Line() and Head() give the named field of the current line or head
 * record. Each test drives the datasets and the fake form window_, reads back field values,
 * dataset states and the stored rows, and installs scripted server objects with Script where
 * server calls are needed. A dialog answer is queued on harness_ before the step that shows the
 * message, and the request count taken before and after shows whether exactly that message
 * appeared. The SubBodyRightsTest fixture builds its own three-level dataset to check rights on
 * rows below the lines.
 */
#include "tests/datamodules/DoubleFixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/StringField.h"

using namespace qrv;
using namespace qrv::test;
using dataset::ClientDataSet;

namespace {

// Checks what connecting sets up: an active body with rows, its five key columns with the last one
// (TD005) as the sequence column, the saved index order, an active clone and the display labels.
TEST_F(DoubleTest, TheBodyOpensOnTheHeadsLinesWithItsKeysAndOrder)
{
    ConnectDocument();
    EXPECT_TRUE(dm_->cdsBody1->Active());
    EXPECT_GT(dm_->cdsBody1->RecordCount(), 0);
    EXPECT_EQ(dm_->BodyKeys(), QStringLiteral("TD001,TD002,TD003,TD004,TD005"));
    EXPECT_EQ(dm_->SequenceField(), QStringLiteral("TD005"));
    EXPECT_EQ(dm_->SavedBodyOrder, QStringLiteral("IndexFieldNames=TD005"));
    EXPECT_TRUE(dm_->BodyClone()->Active());
    EXPECT_EQ(Line("CREATOR")->DisplayLabel(), QStringLiteral("录入者"));
    dm_->SetAutoNumber(true);
    // With auto numbering on, the key text pairs the body column TD004 with the head column TC004.
    EXPECT_EQ(dm_->AutoNumberKeyText(), QStringLiteral("TD004,TC004"));

    // The audit columns are hidden and shown again; shown again, they stay read-only.
    dm_->SetAuditFieldsVisible(false);
    EXPECT_FALSE(Line("MODIFIER")->Visible());
    dm_->SetAuditFieldsVisible(true);
    EXPECT_TRUE(Line("MODIFIER")->Visible());
    EXPECT_TRUE(Line("MODIFIER")->ReadOnly());
}

TEST_F(DoubleTest, ALineOfAnExistingDocumentTakesTheHeadKeyAndTheNextNumber)
{
    ConnectDocument();
    // In Modify mode the head must be in Edit for the appended line to be filled from the head
    // record.
    window_.mode = TEditMode::Modify;
    dm_->cdsMain->Edit();
    // The highest number is found by walking every line; a TD005 text that is no number gives 0
    // through toInt.
    int highest = 0;
    for (dm_->cdsBody1->First(); !dm_->cdsBody1->Eof(); dm_->cdsBody1->Next())
        highest = std::max(highest, Line("TD005")->AsString().toInt());
    dm_->cdsBody1->Append();
    EXPECT_EQ(Line("TD001")->AsString(), Head("TC001")->AsString());
    EXPECT_EQ(Line("TD003")->AsString(), Head("TC003")->AsString());
    EXPECT_EQ(Line("TD004")->AsString(), Head("TC004")->AsString());
    // The new number is highest + 1, zero-padded to four digits: highest 5 gives "0006".
    EXPECT_EQ(Line("TD005")->AsString(), QString::asprintf("%04d", highest + 1));
    // The form has been told to go to the first body column.
    EXPECT_TRUE(window_.told.contains(QStringLiteral("first body column")));
    // Stamped as a new line of this user.
    EXPECT_EQ(Line("CREATOR")->AsString(), brokers_.UserID);
    // The body is cancelled before the head so that no appended line is left behind.
    dm_->cdsBody1->Cancel();
    dm_->cdsMain->Cancel();
}

TEST_F(DoubleTest, LineNumbersGoOnFromTheHighestAndNeverFillAGap)
{
    ConnectDocument();
    // A new head appended in Add mode has no lines yet, so numbering starts at "0001".
    window_.mode = TEditMode::Add;
    dm_->cdsMain->Append();
    const QStringList keys = {"TC001", "TC002", "TC003", "TC004"};
    EXPECT_EQ(dm_->NextSequenceNumber(), QStringLiteral("0001"));
    // Appends a line, reads the number given on append, posts it and returns that number.
    const auto add = [&] {
        dm_->cdsBody1->Append();
        const QString number = Line("TD005")->AsString();
        dm_->cdsBody1->Post();
        return number;
    };
    EXPECT_EQ(add(), QStringLiteral("0001"));
    // A new document's key is not final: its lines carry the placeholder, cut to each key column.
    EXPECT_EQ(Line("TD001")->AsString(), QStringLiteral("~~~~"));
    EXPECT_EQ(Line("TD002")->AsString(), QStringLiteral("~~"));
    EXPECT_EQ(Line("TD003")->AsString(), QStringLiteral("~~~~~~"));
    EXPECT_EQ(Line("TD004")->AsString(), QStringLiteral("~"));
    EXPECT_EQ(add(), QStringLiteral("0002"));
    EXPECT_EQ(add(), QStringLiteral("0003"));
    ASSERT_TRUE(dm_->cdsBody1->Locate(QStringLiteral("TD005"), QStringLiteral("0002")));
    dm_->cdsBody1->Delete();
    EXPECT_EQ(add(), QStringLiteral("0004"));
    ASSERT_TRUE(dm_->cdsBody1->Locate(QStringLiteral("TD005"), QStringLiteral("0004")));
    dm_->cdsBody1->Edit();
    // Now the lines are 0001, 0003 and "abc"; the highest number is 3, so the next number is again
    // 0004.
    Line("TD005")->SetAsString(QStringLiteral("abc"));
    dm_->cdsBody1->Post();
    // Text that is no number counts as 0.
    EXPECT_EQ(dm_->NextSequenceNumber(), QStringLiteral("0004"));
    // The number is set back so that the three lines saved below are 0001, 0003 and 0004.
    dm_->cdsBody1->Edit();
    Line("TD005")->SetAsString(QStringLiteral("0004"));
    dm_->cdsBody1->Post();

    // The key is typed after the lines were added; saving puts it into every line.
    for (const auto& [name, value] :
         {std::pair{"TC001", "2032"}, {"TC002", "06"}, {"TC003", "09"}, {"TC004", "2"}, {"TC005", "RMB"}})
        Head(name)->SetAsString(QString::fromLatin1(value));
    // The head is posted and BeforeSaveNew runs before SaveData, which then writes the head and
    // its lines.
    dm_->cdsMain->Post();
    dm_->BeforeSaveNew();
    ASSERT_TRUE(dm_->SaveData(*dm_->cdsMain));
    // StoredLines looks the document up by TC001 and TC003; each line's key reads
    // TD001-TD002-TD003-TD004-TD005, with the typed head values in place of the placeholder.
    EXPECT_EQ(StoredLines(QStringLiteral("2032"), QStringLiteral("09")),
              (QStringList{QStringLiteral("2032-06-09-2-0001"), QStringLiteral("2032-06-09-2-0003"),
                           QStringLiteral("2032-06-09-2-0004")}));
}

TEST_F(DoubleTest, ALinePostedMarksTheHeadChangedAndTheFormMayRefuseIt)
{
    ConnectDocument();
    // PutHeadInEdit on its own moves the head from Browse to Edit.
    dm_->PutHeadInEdit();
    EXPECT_EQ(dm_->cdsMain->State(), dataset::DataSetState::Edit);
    dm_->cdsMain->Cancel();

    // Posting a changed line also puts the head into Edit, so that the change is part of the
    // document.
    dm_->cdsBody1->First();
    dm_->cdsBody1->Edit();
    Line("TD008")->SetAsString(QStringLiteral("changed"));
    dm_->cdsBody1->Post();
    EXPECT_EQ(dm_->cdsMain->State(), dataset::DataSetState::Edit);
    dm_->cdsMain->Cancel();

    // The form's refusal keeps the line from being posted.
    window_.save = false;
    dm_->cdsBody1->Edit();
    Line("TD008")->SetAsString(QStringLiteral("refused"));
    // The refusal surfaces as SilentAbort from Post; the line stays in Edit and window_.checked
    // records that cdsBody1 was the dataset asked about.
    EXPECT_THROW(dm_->cdsBody1->Post(), SilentAbort);
    EXPECT_EQ(dm_->cdsBody1->State(), dataset::DataSetState::Edit);
    EXPECT_TRUE(window_.checked.contains(QStringLiteral("cdsBody1")));
    dm_->cdsBody1->Cancel();
}

TEST_F(DoubleTest, ClickingABodyTitleSortsAscendingDescendingAscending)
{
    ConnectDocument();
    // Reads TD006 of every line in the body's current order.
    const auto column = [&] {
        QStringList texts;
        for (dm_->cdsBody1->First(); !dm_->cdsBody1->Eof(); dm_->cdsBody1->Next())
            texts.append(Line("TD006")->AsString());
        return texts;
    };
    QStringList ascending = column();
    std::sort(ascending.begin(), ascending.end());
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    // The column must hold at least two different values, or the ascending and descending orders
    // could not be told apart.
    ASSERT_NE(ascending, descending);
    dm_->SortBodyBy(QStringLiteral("TD006"));
    EXPECT_EQ(column(), ascending);
    dm_->SortBodyBy(QStringLiteral("TD006"));
    EXPECT_EQ(column(), descending);
    dm_->SortBodyBy(QStringLiteral("TD006"));
    EXPECT_EQ(column(), ascending);
    // In Modify and Add mode a click on the title leaves the ascending order as it is.
    for (TEditMode mode : {TEditMode::Modify, TEditMode::Add}) {
        window_.mode = mode;
        dm_->SortBodyBy(QStringLiteral("TD006"));
        EXPECT_EQ(column(), ascending);
    }
    // A click on the qryBody title leaves the TD006 order unchanged.
    window_.mode = TEditMode::Browse;
    dm_->SortBodyBy(QStringLiteral("qryBody"));
    EXPECT_EQ(dm_->cdsBody1->IndexFieldNames(), QStringLiteral("TD006"));

    // An empty title falls back to DefaultBodyOrder and clears the sort field.
    dm_->DefaultBodyOrder = QStringLiteral("TD005");
    dm_->SortBodyBy(QString());
    EXPECT_EQ(dm_->cdsBody1->IndexFieldNames(), QStringLiteral("TD005"));
    EXPECT_EQ(dm_->BodySortField(), nullptr);

    // RestoreBodyOrder returns from a clicked order to the saved order TD005 and clears the sort
    // field.
    dm_->SortBodyBy(QStringLiteral("TD006"));
    ASSERT_TRUE(dm_->RestoreBodyOrder());
    EXPECT_EQ(dm_->cdsBody1->IndexFieldNames(), QStringLiteral("TD005"));
    EXPECT_EQ(dm_->BodySortField(), nullptr);
    // With the saved order cleared and TD006 set by hand, the restore must fall back on the keys.
    dm_->SavedBodyOrder.clear();
    dm_->cdsBody1->SetIndexFieldNames(QStringLiteral("TD006"));
    ASSERT_TRUE(dm_->RestoreBodyOrder());
    // Without a declared order: the body key item after the head key.
    EXPECT_EQ(dm_->cdsBody1->IndexFieldNames(), QStringLiteral("TD005"));
}

TEST_F(DoubleTest, TheStatusBarCountsHeadsOnTheBrowsePageAndLinesOnTheBodyPage)
{
    ConnectDocument();
    // On the browse page, moving to the second head shows its position out of TotalRecordCount,
    // for example "2/7".
    window_.browsePage = true;
    dm_->cdsMain->First();
    dm_->cdsMain->Next();
    EXPECT_EQ(window_.status.value(2), QStringLiteral("单头笔数"));
    EXPECT_EQ(window_.status.value(3), QStringLiteral("2/") + QString::number(dm_->TotalRecordCount));

    // On the body page the label changes and the position is counted over the current head's
    // lines.
    window_.browsePage = false;
    window_.bodyPage = true;
    dm_->cdsMain->First();
    dm_->cdsBody1->First();
    dm_->cdsBody1->Next();
    EXPECT_EQ(window_.status.value(2), QStringLiteral("单身笔数"));
    EXPECT_EQ(window_.status.value(3), QStringLiteral("2/") + QString::number(dm_->cdsBody1->RecordCount()));
}

TEST_F(DoubleTest, RightsOnBodyRowsAreCheckedWithTheBodysKeys)
{
    ConnectDocument();
    Variant reply;
    // The scripted GetBaseLimitedRecs returns whatever reply holds, so each case below sets the
    // reply before its check.
    auto server = Script("GetBaseLimitedRecs", [&](QVariantList&) -> Variant { return reply; });
    dm_->AppServer = VarFromDispatch(server);
    // A line's key as the rights check writes it: each column padded to its size.
    const auto key = [&] {
        QStringList parts;
        for (const char* name : {"TD001", "TD002", "TD003", "TD004", "TD005"})
            parts.append(Line(name)->AsString().leftJustified(Line(name)->Size()));
        return parts.join(QLatin1Char('-'));
    };
    // The first line's key is kept apart, and the keys of all the other lines go into the list the
    // server returns.
    dm_->cdsBody1->First();
    const QString first = key();
    QVariantList others;
    for (dm_->cdsBody1->Next(); !dm_->cdsBody1->Eof(); dm_->cdsBody1->Next())
        others.append(key());
    // The reply is an array of a count and a list of keys: a count equal to the number of lines
    // means every line is allowed, 0 none, and lines - 1 with the other keys leaves the first line
    // out.
    const int lines = dm_->cdsBody1->RecordCount();
    const struct {
        const char* name;
        Variant reply;
        bool allowed;
        const char* code;
    } cases[] = {
        {"all", VarArrayOf({lines, VarArrayOf(others)}), true, nullptr},
        {"none", VarArrayOf({0, VarArrayOf(QVariantList())}), false, "200572"},
        {"first hidden", VarArrayOf({lines - 1, VarArrayOf(others)}), false, "200573"},
    };
    // The error answer is queued only for refused cases; the dialog count shows that exactly one
    // message, or none, was shown.
    for (const auto& c : cases) {
        reply = c.reply;
        if (c.code)
            harness_.AnswerMessage(QStringLiteral("E"), QString::fromLatin1(c.code), dialogs::mrOk);
        const qsizetype before = harness_.Dialogs().Requests().size();
        EXPECT_EQ(dm_->CheckBodyDataRights(), c.allowed) << c.name;
        EXPECT_EQ(harness_.Dialogs().Requests().size(), before + (c.code ? 1 : 0)) << c.name;
    }
    // The last message is the one for "first hidden": it names the first line's key and none of
    // the listed keys.
    EXPECT_TRUE(LastMessage().contains(first)) << LastMessage().toStdString();
    EXPECT_FALSE(LastMessage().contains(VarToStr(others.first()))) << LastMessage().toStdString();
}

TEST_F(DoubleTest, ChangedUserDefinedHeadValuesReachTheLinesWhenTheUserAgrees)
{
    ConnectDocument();
    // Each definition gives a column, a formula and its related columns; UDF01 takes its value
    // from TC008.
    dm_->bodyDefinitions = {{QStringLiteral("UDF01"), QStringLiteral("text"), {QStringLiteral("TC008")}},
                            {QStringLiteral("UDF51"), QStringLiteral("number"), {}},
                            {QStringLiteral("UDF02"), QStringLiteral("not wanted"), {}}};
    // The scripted counter answers "from " plus the first related value for the "text" formula and
    // "no number" for any other formula.
    auto counter = Script("GETCOUNTER", [](QVariantList& args) -> Variant {
        const QString formula = VarToStr(VarArrayGet(args[1], 0));
        if (formula != QLatin1String("text"))
            return VarArrayOf({VarArrayOf({QStringLiteral("no number")})});
        return VarArrayOf({VarArrayOf({QStringLiteral("from ") + VarToStr(VarArrayGet(VarArrayGet(args[1], 4), 0))})});
    });
    brokers_.Counter = VarFromDispatch(counter);
    // Only UDF01 and UDF51 are to be passed on to the lines, so UDF02 stays empty.
    window_.propagate = {QStringLiteral("UDF01"), QStringLiteral("UDF51")};
    // The display label is what the error message names.
    Line("UDF51")->SetDisplayLabel(QStringLiteral("自定义项13"));
    const int lines = dm_->cdsBody1->RecordCount();
    ASSERT_GT(lines, 1);

    // Declined: nothing changes, the mark is cleared.
    window_.udfChanged = true;
    // Warning 200399 asks whether to pass the change on; Cancel declines it.
    harness_.AnswerMessage(QStringLiteral("W"), QStringLiteral("200399"), dialogs::mrCancel);
    dm_->cdsMain->Edit();
    Head("TC008")->SetAsString(QStringLiteral("head"));
    dm_->cdsMain->Post();
    EXPECT_FALSE(window_.udfChanged);
    // The counter was never called.
    EXPECT_TRUE(counter->calls.isEmpty());

    // Agreed: every line takes the text; the number that is none is reported once.
    window_.udfChanged = true;
    harness_.AnswerMessage(QStringLiteral("W"), QStringLiteral("200399"), dialogs::mrOk);
    // Error 000032 is the report for UDF51, whose counter answer does not fit the column.
    harness_.AnswerMessage(QStringLiteral("E"), QStringLiteral("000032"), dialogs::mrOk);
    const qsizetype before = harness_.Dialogs().Requests().size();
    dm_->cdsMain->Edit();
    Head("TC008")->SetAsString(QStringLiteral("head 2"));
    dm_->cdsMain->Post();
    // Two messages come up in all: the question and a single error, however many lines there are.
    EXPECT_EQ(harness_.Dialogs().Requests().size(), before + 2);
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("自定义栏位(自定义项13)赋值错误，可能是类型不匹配！！")));
    EXPECT_FALSE(window_.udfChanged);
    for (dm_->cdsBody1->First(); !dm_->cdsBody1->Eof(); dm_->cdsBody1->Next()) {
        // Every line holds the counter's answer for TC008 = "head 2".
        EXPECT_EQ(Line("UDF01")->AsString(), QStringLiteral("from head 2"));
        EXPECT_EQ(Line("UDF02")->AsString(), QString());
    }
    // Changed lines change the document: the head is edited again for the save to send them.
    EXPECT_EQ(dm_->cdsMain->State(), dataset::DataSetState::Edit);
}

TEST_F(DoubleTest, ARefusedLineShowsTheServersReasonUnderTheSaveErrorCaptionAndIsLogged)
{
    ConnectDocument();
    // In Modify mode the appended line is given the number of the first line, so the save is
    // refused.
    window_.mode = TEditMode::Modify;
    dm_->cdsMain->Edit();
    dm_->cdsBody1->First();
    const QString taken = Line("TD005")->AsString();
    dm_->cdsBody1->Append();
    // A number another line has already.
    Line("TD005")->SetAsString(taken);
    Line("TD008")->SetAsString(QStringLiteral("typed"));
    dm_->cdsBody1->Post();
    // The error box is answered OK, so SaveData can go on and return false.
    harness_.Dialogs().Answer(dialogs::mrOk);
    EXPECT_FALSE(dm_->SaveData(*dm_->cdsMain));
    const dialogs::MessageBoxRequest shown = harness_.Dialogs().Requests().last();
    EXPECT_EQ(shown.caption, QStringLiteral("保存错误"));
    EXPECT_EQ(shown.kind, dialogs::MessageKind::Error);
    EXPECT_FALSE(shown.text.isEmpty());
    // The alert log is named after the save-failed caption and today's date, such as
    // Alert_保存失败_20240101.log, under client/Log.
    QFile log(dir_.FilePath(QStringLiteral("client/Log/Alert_保存失败_")) +
              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QStringLiteral("Context :"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("PreviousError :"))) << logged.toStdString();
    // What the user typed is still there to correct.
    EXPECT_TRUE(dm_->cdsBody1->Locate(QStringLiteral("TD008"), QStringLiteral("typed")));
}

} // namespace

namespace {

// A head-body module over documents of its own whose lines have rows of their own (a sub-body).
class SubBodyRightsTest : public DoubleTest {
protected:
    // Builds the head (TC001), its nested lines through the qryBody field (TD001, TD005) and the
    // lines' nested rows through qrySub (TE001, TE005, TE006), all as four-character strings.
    SubBodyRightsTest()
    {
        ClientDataSet* head = dm_->cdsMain;
        Declare<dataset::StringField>(head, "TC001", 4);
        auto* lines = new dataset::DataSetField(head);
        lines->SetFieldName(QStringLiteral("qryBody"));
        ClientDataSet* body = dm_->cdsBody1;
        body->SetDataSetField(lines);
        Declare<dataset::StringField>(body, "TD001", 4);
        Declare<dataset::StringField>(body, "TD005", 4);
        auto* rows = new dataset::DataSetField(body);
        rows->SetFieldName(QStringLiteral("qrySub"));
        sub_ = new ClientDataSet(dm_.get());
        sub_->setObjectName(QStringLiteral("cdsSub1"));
        sub_->SetDataSetField(rows);
        Declare<dataset::StringField>(sub_, "TE001", 4);
        Declare<dataset::StringField>(sub_, "TE005", 4);
        Declare<dataset::StringField>(sub_, "TE006", 4);
        // The head's dataset is created first; the nested body and sub datasets open on it
        // afterwards.
        head->CreateDataSet();
        body->Open();
        sub_->Open();
        head->Append();
        head->FieldByName(QStringLiteral("TC001"))->SetAsString(QStringLiteral("2023"));
        for (const char* number : {"0001", "0002", "0003"}) {
            body->AppendRecord({QStringLiteral("2023"), QString::fromLatin1(number)});
            body->Edit();
            sub_->AppendRecord({QStringLiteral("2023"), QString::fromLatin1(number), QStringLiteral("A")});
            sub_->AppendRecord({QStringLiteral("2023"), QString::fromLatin1(number), QStringLiteral("B")});
            body->Post();
        }
        head->Post();
        dm_->SetKeyFields(QStringLiteral("TC001"));
        // D11 names the body table and key, F11 the sub table and key; CheckBodyDataRights uses
        // these settings.
        brokers_.ServerData = {QStringLiteral("D11_TABLE=FCSTD"), QStringLiteral("D11_KEY=TD001,TD005"),
                               QStringLiteral("F11_TABLE=FCSTE"), QStringLiteral("F11_KEY=TE001,TE005,TE006")};
        server_ = Script("GetBaseLimitedRecs", [this](QVariantList& args) -> Variant {
            const QString prefix = VarToStr(args.value(0));
            const QString condition = VarToStr(args.value(1));
            conditions.append(prefix + QLatin1Char(' ') + condition);
            if (prefix == QLatin1String("F11_") && condition.contains(QLatin1String("'0002'")))
                return hidden;
            return VarArrayOf({-1, VarArrayOf(QVariantList())});
        });
        dm_->AppServer = VarFromDispatch(server_);
    }
    // Makes a field of type F owned by the dataset and gives it a name and a size.
    template <class F> F* Declare(ClientDataSet* dataSet, const char* name, int size)
    {
        auto* field = new F(dataSet);
        field->SetFieldName(QString::fromLatin1(name));
        field->SetSize(size);
        return field;
    }

    // Rows below the lines; the dm_ module owns it.
    ClientDataSet* sub_ = nullptr;
    std::shared_ptr<ScriptedObject> server_;
    Variant hidden;
    // Every server call in order, as "prefix condition".
    QStringList conditions;
};

// The body starts each case on its third line to show that the check walks from the first line and
// returns to where it was.
TEST_F(SubBodyRightsTest, EveryLinesOwnRowsAreCheckedAndTheFirstRefusalIsReported)
{
    const struct {
        const char* name;
        Variant reply;
        bool allowed;
        const char* code;
        const char* listed;
    } cases[] = {
        {"all visible", VarArrayOf({-1, VarArrayOf(QVariantList())}), true, nullptr, nullptr},
        {"none visible", VarArrayOf({0, VarArrayOf(QVariantList())}), false, "200574", nullptr},
        {"one hidden", VarArrayOf({1, VarArrayOf({QStringLiteral("2023-0002-A   ")})}), false, "200575", "2023-0002-B"},
    };
    for (const auto& c : cases) {
        hidden = c.reply;
        conditions.clear();
        dm_->cdsBody1->First();
        dm_->cdsBody1->Next();
        dm_->cdsBody1->Next();
        if (c.code)
            harness_.AnswerMessage(QStringLiteral("E"), QString::fromLatin1(c.code), dialogs::mrOk);
        const qsizetype before = harness_.Dialogs().Requests().size();
        EXPECT_EQ(dm_->CheckBodyDataRights(), c.allowed) << c.name;
        EXPECT_EQ(harness_.Dialogs().Requests().size(), before + (c.code ? 1 : 0)) << c.name;
        if (c.listed) {
            EXPECT_TRUE(LastMessage().contains(QString::fromLatin1(c.listed))) << LastMessage().toStdString();
            EXPECT_FALSE(LastMessage().contains(QStringLiteral("2023-0002-A"))) << LastMessage().toStdString();
        }
        // The lines are walked from the first, each tied to its own rows; the body stays on its line.
        ASSERT_GE(conditions.size(), 3) << c.name;
        EXPECT_TRUE(conditions.at(0).startsWith(QStringLiteral("D11_ "))) << c.name;
        EXPECT_EQ(conditions.at(1), QStringLiteral("F11_ FCSTD.TE001 = '2023' and FCSTD.TE005 = '0001'")) << c.name;
        EXPECT_EQ(conditions.size(), c.allowed ? 4 : 3) << c.name;
        EXPECT_EQ(dm_->cdsBody1->FieldByName(QStringLiteral("TD005"))->AsString(), QStringLiteral("0003")) << c.name;
    }
    // Without F11_KEY the rows of the lines are not looked at.
    brokers_.ServerData.removeLast();
    hidden = VarArrayOf({0, VarArrayOf(QVariantList())});
    EXPECT_TRUE(dm_->CheckBodyDataRights());
}

TEST_F(DoubleTest, ANewLineTakesItsUserDefinedValuesFromTheLineAndTheHead)
{
    ConnectDocument();
    // UDF01's related values are the line's TD005, the head's TC008 and an empty entry; UDF51 and
    // UDF52 use a formula the counter does not know.
    dm_->bodyDefinitions = {{QStringLiteral("UDF01"),
                             QStringLiteral("text"),
                             {QStringLiteral("TD005"), QStringLiteral("TC008"), QString()}},
                            {QStringLiteral("UDF51"), QStringLiteral("number"), {}},
                            {QStringLiteral("UDF52"), QStringLiteral("number"), {}}};
    // Joins the three related values with '/': TD005 "0006" with TC008 "head" gives "0006/head/".
    auto counter = Script("GETCOUNTER", [](QVariantList& args) -> Variant {
        const Variant sent = args[1];
        if (VarToStr(VarArrayGet(sent, 0)) != QLatin1String("text"))
            return VarArrayOf({VarArrayOf({QStringLiteral("no number")})});
        const Variant related = VarArrayGet(sent, 4);
        return VarArrayOf(
            {VarArrayOf({VarToStr(VarArrayGet(related, 0)) + QLatin1Char('/') + VarToStr(VarArrayGet(related, 1)) +
                         QLatin1Char('/') + VarToStr(VarArrayGet(related, 2))})});
    });
    brokers_.Counter = VarFromDispatch(counter);
    Line("UDF51")->SetDisplayLabel(QStringLiteral("自定义项13"));
    window_.mode = TEditMode::Modify;
    dm_->cdsMain->Edit();
    Head("TC008")->SetAsString(QStringLiteral("head"));
    // One error answer is queued for the number columns; the count check shows that a single
    // message came up.
    harness_.AnswerMessage(QStringLiteral("E"), QStringLiteral("000032"), dialogs::mrOk);
    const qsizetype before = harness_.Dialogs().Requests().size();
    dm_->cdsBody1->Append();
    // The line's own number is there before the values are asked for; head columns come from the head.
    EXPECT_EQ(Line("UDF01")->AsString(), Line("TD005")->AsString() + QStringLiteral("/head/"));
    EXPECT_EQ(harness_.Dialogs().Requests().size(), before + 1);
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("自定义项13"))) << LastMessage().toStdString();
    // The module's asked list holds this request.
    EXPECT_TRUE(dm_->asked.contains(QStringLiteral("KTRV31/Z01D/ALL")));
    dm_->cdsBody1->Cancel();
    dm_->cdsMain->Cancel();
}

} // namespace
