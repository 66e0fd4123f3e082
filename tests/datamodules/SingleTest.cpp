/*
 * Tests the one-table data module through ScriptedSingle, a TdmSingle whose user-defined field
 * definitions a test sets directly instead of loading them. Each test works on one module. Most
 * tests first call Connect, which opens the head on the demo data. SingleForm stands in for the
 * window: it answers the module's questions from public fields and records every request in told,
 * progress and status, so the tests can check both the data and what the window was asked to do.
 * Message boxes are answered in advance through harness_, and their requests are counted
 * afterwards.
 */
#include "tests/datamodules/SingleFixture.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/StringField.h"

using namespace qrv;
using namespace qrv::test;
using dataset::ClientDataSet;

namespace {

// A one-table module whose user-defined fields are scripted.
class ScriptedSingle : public TdmSingle {
public:
    // Records each request as "program/group/selector" and returns the scripted definitions
    // unchanged. A test can therefore set which user-defined fields a new record gets and check
    // how often, and with what, the module asked.
    QList<TUdfDefinition> LoadUDFDefinitions(const QString& programId, const QString& group,
                                             const QString& selector) override
    {
        asked.append(programId + QLatin1Char('/') + group + QLatin1Char('/') + selector);
        return definitions;
    }
    // Each entry holds a field name, a formula and the references of its related fields. A null
    // text among the references stands for a reference to nothing.
    QList<TUdfDefinition> definitions;
    QStringList asked;
};

using SingleTest = ModuleTest<ScriptedSingle>;

// Connect already builds the selection column and has the grid refreshed. The control-type entry
// "MultiSelected;CheckBox;Y;N" names the column, its editor and its checked and unchecked texts.
TEST_F(SingleTest, TheSelectionColumnComesFirstAndShowsTheGridsSelection)
{
    Connect();
    dataset::Field* selection = dm_->MultiSelectField();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(dm_->cdsMain->Fields().first(), selection);
    EXPECT_EQ(selection->FieldName(), QStringLiteral("MultiSelected"));
    EXPECT_TRUE(selection->ReadOnly());
    EXPECT_FALSE(selection->Visible());
    EXPECT_EQ(selection->DisplayLabel(), QStringLiteral("选定"));
    EXPECT_TRUE(dm_->cdsMain->ControlType().contains(QStringLiteral("MultiSelected;CheckBox;Y;N")));
    EXPECT_TRUE(form_.told.contains(QStringLiteral("refresh grid")));

    // The form reports record number 2 as selected. First lands on record 1, which shows "N", and
    // Next lands on record 2, which shows "Y".
    form_.selected = {2};
    dm_->cdsMain->First();
    EXPECT_EQ(selection->DisplayText(), QStringLiteral("N"));
    dm_->cdsMain->Next();
    EXPECT_EQ(selection->DisplayText(), QStringLiteral("Y"));

    dm_->SetMultiSelectVisible(true);
    EXPECT_TRUE(selection->Visible());
    // Opening again makes no second column.
    dm_->cdsMain->Close();
    dm_->cdsMain->Open();
    // Counts the columns by name: closing and opening the head must reuse the existing column
    // rather than add another.
    int count = 0;
    for (const dataset::Field* field : dm_->cdsMain->Fields())
        count += field->FieldName() == QLatin1String("MultiSelected");
    EXPECT_EQ(count, 1);
}

TEST_F(SingleTest, ANewRecordTakesKeptThenPresetThenUserDefinedValues)
{
    Connect();
    // Kept entries read "NAME=value " with one blank behind the value. The blank is trimmed on
    // restore, so TC005 becomes "USD". An entry naming a field the head lacks, such as NOSUCH, is
    // passed over without an error.
    dm_->KeptValues =
        QStringList{QStringLiteral("TC005=USD "), QStringLiteral("TC008=kept "), QStringLiteral("NOSUCH=x")};
    // A two-by-two variant array of presets. The first index picks the field name (0) or its value
    // (1), and the second index picks the pair. The preset for TC008 overrides the kept "kept ".
    Variant preset = VarArrayCreate(1, 1);
    VarArrayPut(preset, QStringLiteral("TC008"), 0, 0);
    VarArrayPut(preset, QStringLiteral("preset"), 1, 0);
    VarArrayPut(preset, QStringLiteral("NOSUCH"), 0, 1);
    VarArrayPut(preset, QStringLiteral("y"), 1, 1);
    dm_->PresetValues = preset;
    dm_->definitions = {{QStringLiteral("UDF01"), QStringLiteral("formula 1"), {QStringLiteral("TC008"), QString()}},
                        {QStringLiteral("UDF51"), QStringLiteral("formula 2"), {}}};
    // Stands in for the counter service. The formula is the first element of the second argument,
    // and the reply nests the value twice. "formula 1" gets a text, and any other formula gets
    // "12.5", which the float field UDF51 reads as 12.5.
    auto counter = Script("GETCOUNTER", [](QVariantList& args) -> Variant {
        const QString formula = VarToStr(VarArrayGet(args[1], 0));
        return VarArrayOf({VarArrayOf(
            {formula == QLatin1String("formula 1") ? QStringLiteral("from server") : QStringLiteral("12.5")})});
    });
    brokers_.Counter = VarFromDispatch(counter);
    // Turned on before Append; the check below shows that appending a record leaves it off.
    dm_->SetAutoNumber(true);
    form_.mode = TEditMode::Add;

    dm_->cdsMain->Append();
    EXPECT_EQ(Head("TC005")->AsString(), QStringLiteral("USD"));
    EXPECT_EQ(Head("TC008")->AsString(), QStringLiteral("preset"));
    EXPECT_EQ(Head("UDF01")->AsString(), QStringLiteral("from server"));
    EXPECT_DOUBLE_EQ(Head("UDF51")->AsFloat(), 12.5);
    EXPECT_FALSE(dm_->AutoNumber());
    // The definitions are asked for once per new record, for program KTRV31, group Z01 and
    // selector N.
    EXPECT_EQ(dm_->asked, QStringList{QStringLiteral("KTRV31/Z01/N")});
    // One counter call per definition, two in all. The first call carries the call name and an
    // array holding the formula, an empty element, the database, "N" and the values of the related
    // fields.
    ASSERT_EQ(counter->calls.size(), 2);
    EXPECT_EQ(VarToStr(counter->calls[0][0]), QStringLiteral("QueryUDFData"));
    const Variant sent = counter->calls[0][1];
    EXPECT_EQ(VarToStr(VarArrayGet(sent, 0)), QStringLiteral("formula 1"));
    EXPECT_EQ(VarToStr(VarArrayGet(sent, 1)), QString());
    EXPECT_EQ(VarToStr(VarArrayGet(sent, 2)), brokers_.Database);
    EXPECT_EQ(VarToStr(VarArrayGet(sent, 3)), QStringLiteral("N"));
    // The related field is read after the preset value was written; a reference to nothing sends an empty text.
    EXPECT_EQ(VarToStr(VarArrayGet(VarArrayGet(sent, 4), 0)), QStringLiteral("preset"));
    EXPECT_EQ(VarToStr(VarArrayGet(VarArrayGet(sent, 4), 1)), QString());
    // Cancelling discards the appended record, so the demo data is unchanged.
    dm_->cdsMain->Cancel();
}

TEST_F(SingleTest, AUserDefinedValueOfTheWrongTypeIsReportedOncePerRecord)
{
    Connect();
    dm_->definitions = {{QStringLiteral("UDF51"), QStringLiteral("f"), {}},
                        {QStringLiteral("UDF52"), QStringLiteral("f"), {}}};
    // Every counter call answers "abc", which the numeric field UDF51 cannot take. Both
    // definitions fail, yet the assertions below expect a single dialog for the record.
    brokers_.Counter = VarFromDispatch(Script(
        "GETCOUNTER", [](QVariantList&) -> Variant { return VarArrayOf({VarArrayOf({QStringLiteral("abc")})}); }));
    Head("UDF51")->SetDisplayLabel(QStringLiteral("自定义项13"));
    // Answers the catalogued message E/000032 in advance. Its text is built around the field's
    // display label, set just above.
    harness_.AnswerMessage(QStringLiteral("E"), QStringLiteral("000032"), dialogs::mrOk);
    const qsizetype before = harness_.Dialogs().Requests().size();
    dm_->cdsMain->Append();
    ASSERT_EQ(harness_.Dialogs().Requests().size(), before + 1);
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("自定义栏位(自定义项13)赋值错误，可能是类型不匹配！！")))
        << LastMessage().toStdString();
    dm_->cdsMain->Cancel();
}

TEST_F(SingleTest, SavingANewRecordKeepsItsValuesForTheNext)
{
    Connect();
    // Blank kept values for TC005 and TC008. Saving a new record in Add mode fills them from the
    // saved record.
    dm_->KeptValues = QStringList{QStringLiteral("TC005= "), QStringLiteral("TC008= ")};
    form_.mode = TEditMode::Add;
    dm_->cdsMain->Append();
    for (const auto& [name, value] : {std::pair{"TC001", "2031"},
                                      {"TC002", "01"},
                                      {"TC003", "01"},
                                      {"TC004", "1"},
                                      {"TC005", "RMB"},
                                      {"TC008", "next year"}})
        Head(name)->SetAsString(QString::fromUtf8(value));
    // The saved key 2031/01/01/1 differs from every demo document, so the save succeeds and the
    // values are captured.
    ASSERT_TRUE(dm_->SaveData(*dm_->cdsMain));
    // Captured with a blank behind, restored without it.
    EXPECT_EQ(dm_->KeptValues, (QStringList{QStringLiteral("TC005=RMB "), QStringLiteral("TC008=next year ")}));
    dm_->cdsMain->Append();
    EXPECT_EQ(Head("TC008")->AsString(), QStringLiteral("next year"));
    dm_->cdsMain->Cancel();

    // Resetting puts each entry back to its field name followed by "= ", keeping the names.
    dm_->ResetKeptValues();
    EXPECT_EQ(dm_->KeptValues, (QStringList{QStringLiteral("TC005= "), QStringLiteral("TC008= ")}));
    // In modify mode nothing is captured.
    form_.mode = TEditMode::Modify;
    // Finds the record saved above again by its first key field, for the modify case.
    ASSERT_TRUE(dm_->cdsMain->Locate(QStringLiteral("TC001"), QStringLiteral("2031")));
    dm_->cdsMain->Edit();
    Head("TC008")->SetAsString(QStringLiteral("changed"));
    ASSERT_TRUE(dm_->SaveData(*dm_->cdsMain));
    EXPECT_EQ(dm_->KeptValues, (QStringList{QStringLiteral("TC005= "), QStringLiteral("TC008= ")}));
}

TEST_F(SingleTest, SavingRequeriesTheColourRowsWhenTheFormColoursRows)
{
    Connect();
    ASSERT_TRUE(dm_->cdsMainColor->Active());
    form_.colours = true;
    // Add mode asks the form to requery its colours by the saved key; Modify mode asks for a plain
    // requery. Either way the requery must be the first thing told, followed later by a colour
    // reset.
    const struct {
        TEditMode mode;
        const char* requery;
    } cases[] = {{TEditMode::Add, "requery by key"}, {TEditMode::Modify, "requery"}};
    for (const auto& c : cases) {
        form_.mode = c.mode;
        // Each pass moves to the next record and changes TC008 there, so every save carries a real
        // change.
        dm_->cdsMain->Next();
        form_.told.clear();
        dm_->cdsMain->Edit();
        Head("TC008")->SetAsString(QStringLiteral("colour ") + QString::fromLatin1(c.requery));
        ASSERT_TRUE(dm_->SaveData(*dm_->cdsMain));
        ASSERT_FALSE(form_.told.isEmpty());
        EXPECT_EQ(form_.told.first(), QString::fromLatin1(c.requery));
        EXPECT_TRUE(form_.told.contains(QStringLiteral("reset colours")));
    }
    // With a form that does not colour rows, saving asks nothing of it.
    form_.colours = false;
    dm_->cdsMain->Next();
    form_.told.clear();
    dm_->cdsMain->Edit();
    Head("TC008")->SetAsString(QStringLiteral("plain"));
    ASSERT_TRUE(dm_->SaveData(*dm_->cdsMain));
    EXPECT_TRUE(form_.told.isEmpty());
}

TEST_F(SingleTest, ARefusedSaveShowsTheServersReasonLogsItAndKeepsWhatWasTyped)
{
    Connect();
    form_.mode = TEditMode::Add;
    dm_->KeptValues = QStringList{QStringLiteral("TC008= ")};
    dm_->cdsMain->Append();
    // The key of the first demo document.
    for (const auto& [name, value] :
         {std::pair{"TC001", "2023"}, {"TC002", "12"}, {"TC003", "01"}, {"TC004", "1"}, {"TC008", "typed"}})
        Head(name)->SetAsString(QString::fromUtf8(value));
    // Answers the error box in advance; SaveData must show it and return false.
    harness_.Dialogs().Answer(dialogs::mrOk);
    EXPECT_FALSE(dm_->SaveData(*dm_->cdsMain));
    ASSERT_FALSE(harness_.Dialogs().Requests().isEmpty());
    const dialogs::MessageBoxRequest shown = harness_.Dialogs().Requests().last();
    EXPECT_EQ(shown.kind, dialogs::MessageKind::Error);
    EXPECT_FALSE(shown.text.isEmpty());
    // Both the context of the failure and the server's previous error are written to the log under
    // the "Single" prefix.
    const QString log = Logged();
    EXPECT_TRUE(log.contains(QStringLiteral("Single保存失败Context :"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Single保存失败PreviousError :"))) << log.toStdString();
    // Nothing captured from a refused record; what the user typed is still there to correct.
    EXPECT_EQ(dm_->KeptValues, QStringList{QStringLiteral("TC008= ")});
    // The refused insert stays in the change log as one change, so correcting the key and saving
    // again needs no retyping.
    EXPECT_EQ(dm_->cdsMain->ChangeCount(), 1);
    EXPECT_EQ(Head("TC008")->AsString(), QStringLiteral("typed"));
}

TEST_F(SingleTest, ADocumentChangedByAnotherUserMeanwhileIsRefusedAndTheEditKept)
{
    Connect();
    // Another user changes the first document and saves first.
    ClientDataSet other(dm_.get());
    other.SetRemoteServer(dm_->MIDAS);
    other.SetProviderName(QStringLiteral("pvdMain"));
    other.Open();
    other.Edit();
    other.FieldByName(QStringLiteral("TC008"))->SetAsString(QStringLiteral("theirs"));
    other.Post();
    ASSERT_EQ(other.ApplyUpdates(0), 0);

    // The module then edits the same first document from its stale copy.
    form_.mode = TEditMode::Modify;
    dm_->cdsMain->First();
    dm_->cdsMain->Edit();
    Head("TC008")->SetAsString(QStringLiteral("mine"));
    harness_.Dialogs().Answer(dialogs::mrOk);
    // The server refuses the stale update. The box must tell the user that the document was
    // changed meanwhile, and the edit must stay pending.
    EXPECT_FALSE(dm_->SaveData(*dm_->cdsMain));
    const dialogs::MessageBoxRequest shown = harness_.Dialogs().Requests().last();
    EXPECT_EQ(shown.kind, dialogs::MessageKind::Error);
    EXPECT_TRUE(shown.text.contains(QStringLiteral("已被其他用户修改或删除"))) << shown.text.toStdString();
    EXPECT_EQ(Head("TC008")->AsString(), QStringLiteral("mine"));
    EXPECT_EQ(dm_->cdsMain->ChangeCount(), 1);
}

TEST_F(SingleTest, TheKeyConditionAndTheKeyValuesOfTheCurrentDocument)
{
    Connect();
    dm_->cdsMain->First();
    QString condition;
    // Each key field is qualified with the main table and compared with its quoted value, and the
    // comparisons are joined with "and".
    ASSERT_TRUE(dm_->KeyCondition(condition));
    EXPECT_EQ(condition, QStringLiteral("FCSTC.TC001 = '2023' and FCSTC.TC002 = '12' and FCSTC.TC003 = '01' and "
                                        "FCSTC.TC004 = '1'"));
    // KeyValues is read from index 1. Indices 1 to 4 hold the four key values, and index 5, past
    // the key, is empty.
    dm_->KeyValuesToArray();
    EXPECT_EQ(VarToStr(dm_->KeyValues[1]), QStringLiteral("2023"));
    EXPECT_EQ(VarToStr(dm_->KeyValues[4]), QStringLiteral("1"));
    EXPECT_EQ(VarToStr(dm_->KeyValues[5]), QString());

    // A document being numbered by the server is found by the number the form shows.
    dm_->SetAutoNumber(true);
    EXPECT_EQ(dm_->AutoNumberField(), QStringLiteral("TC004"));
    EXPECT_FALSE(Head("TC004")->Required());
    // In Add mode the numbered field is compared with the number the form shows, here "7", instead
    // of the record's own value.
    form_.mode = TEditMode::Add;
    form_.pending = QStringLiteral("7");
    ASSERT_TRUE(dm_->KeyCondition(condition));
    EXPECT_TRUE(condition.endsWith(QStringLiteral("FCSTC.TC004 = '7'"))) << condition.toStdString();
    // With no main table the field names go unqualified.
    dm_->MainTable.clear();
    ASSERT_TRUE(dm_->KeyCondition(condition));
    EXPECT_TRUE(condition.startsWith(QStringLiteral("TC001 = '2023' and"))) << condition.toStdString();

    // In Edit state no condition is built, and KeyCondition returns false.
    dm_->cdsMain->Edit();
    EXPECT_FALSE(dm_->KeyCondition(condition));
    dm_->cdsMain->Cancel();
    // Turning numbering off clears the numbered field but keeps the four key fields.
    dm_->SetAutoNumber(false);
    EXPECT_EQ(dm_->AutoNumberField(), QString());
    EXPECT_EQ(dm_->KeyFieldCount(), 4);
}

TEST_F(SingleTest, EachRowTakesTheColourOfItsColourRowUnlessTheWindowWasOpenedOnADocument)
{
    // No Connect here. Both datasets are built in memory with the same two key fields, and cdsMain
    // gets its selection column first when it is created.
    for (ClientDataSet* dataSet : {dm_->cdsMain, dm_->cdsMainColor}) {
        for (const char* name : {"TC001", "TC003"}) {
            auto* field = new dataset::StringField(dataSet);
            field->SetFieldName(QString::fromLatin1(name));
            field->SetSize(6);
        }
        dataSet->CreateDataSet();
    }
    dm_->SetKeyFields(QStringLiteral("TC001,TC003"));
    // The colour row has key 2023/02. In cdsMain's rows the leading null fills the selection
    // column.
    dm_->cdsMainColor->AppendRecord({QStringLiteral("2023"), QStringLiteral("02")});
    form_.colours = true;
    dm_->cdsMain->AppendRecord({QString(), QStringLiteral("2023"), QStringLiteral("01")});
    dm_->cdsMain->AppendRecord({QString(), QStringLiteral("2023"), QStringLiteral("02")});
    form_.told.clear();
    dm_->cdsMain->First();
    // Row 2023/01 matches no colour row, so the form is only told to reset its colours.
    EXPECT_EQ(form_.told, QStringList{QStringLiteral("reset colours")});
    form_.told.clear();
    dm_->cdsMain->Next();
    // Row 2023/02 matches the colour row. After the reset, the colour row itself is handed to
    // ApplyColorRow, and its first field, TC001, shows as "colour 2023".
    EXPECT_EQ(form_.told, (QStringList{QStringLiteral("reset colours"), QStringLiteral("colour 2023")}));

    // The window reports a start key, the key values joined by "||". While it does, scrolling
    // changes no colours.
    form_.startKey = QStringLiteral("2023||02");
    form_.told.clear();
    dm_->cdsMain->First();
    dm_->cdsMain->Next();
    EXPECT_TRUE(form_.told.isEmpty());
}

TEST_F(SingleTest, ClickingAColumnSortsAscendingThenDescendingThenAscending)
{
    Connect();
    dm_->DefaultOrder = QStringLiteral("TC001;TC002;TC003;TC004");
    dm_->cdsMain->SetIndexFieldNames(dm_->DefaultOrder);
    // Reads TC009 over all rows in the current index order.
    const auto column = [&] {
        QStringList texts;
        for (dm_->cdsMain->First(); !dm_->cdsMain->Eof(); dm_->cdsMain->Next())
            texts.append(Head("TC009")->AsString());
        return texts;
    };
    QStringList ascending = column();
    std::sort(ascending.begin(), ascending.end());
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    // The demo data must hold at least two different TC009 values, or the direction of a sort
    // could not be seen.
    ASSERT_NE(ascending, descending);

    // The first click sorts ascending and makes TC009 the sort field. A second click on the same
    // column reverses the order, and a third restores ascending.
    dm_->SortBy(QStringLiteral("TC009"));
    EXPECT_EQ(column(), ascending);
    EXPECT_EQ(dm_->SortField(), Head("TC009"));
    dm_->SortBy(QStringLiteral("TC009"));
    EXPECT_EQ(column(), descending);
    dm_->SortBy(QStringLiteral("TC009"));
    EXPECT_EQ(column(), ascending);

    // Not while a document is edited, not by a column of no data, not when the form does not sort.
    form_.mode = TEditMode::Modify;
    dm_->SortBy(QStringLiteral("TC009"));
    EXPECT_EQ(column(), ascending);
    form_.mode = TEditMode::Browse;
    // The selection column has no data to sort by. The index stays on TC009, and the plain field
    // name shows that the ascending order is still in force.
    dm_->SortBy(QStringLiteral("MultiSelected"));
    EXPECT_EQ(dm_->cdsMain->IndexFieldNames(), QStringLiteral("TC009"));
    form_.sorting = false;
    dm_->SortBy(QStringLiteral("TC008"));
    EXPECT_EQ(dm_->cdsMain->IndexFieldNames(), QStringLiteral("TC009"));
    form_.sorting = true;

    // An empty name drops the sort field and returns to DefaultOrder.
    dm_->SortBy(QString());
    EXPECT_EQ(dm_->SortField(), nullptr);
    EXPECT_EQ(dm_->cdsMain->IndexFieldNames(), dm_->DefaultOrder);
}

TEST_F(SingleTest, RightsOnTheSecondNestedDatasetOfTheHead)
{
    // A head with a nested dataset besides the body.
    auto* head = dm_->cdsMain;
    auto* key = new dataset::StringField(head);
    key->SetFieldName(QStringLiteral("TC001"));
    key->SetSize(4);
    // A nested dataset field on the head, with cdsOther attached as its detail. The head's one row
    // owns the nested rows A and B.
    auto* nested = new dataset::DataSetField(head);
    nested->SetFieldName(QStringLiteral("qryOther"));
    auto* other = new ClientDataSet(dm_.get());
    other->setObjectName(QStringLiteral("cdsOther"));
    other->SetDataSetField(nested);
    auto* otherKey = new dataset::StringField(other);
    otherKey->SetFieldName(QStringLiteral("TH001"));
    otherKey->SetSize(4);
    head->CreateDataSet();
    head->Append();
    key->SetAsString(QStringLiteral("2023"));
    other->Open();
    other->AppendRecord({QStringLiteral("A")});
    other->AppendRecord({QStringLiteral("B")});
    head->Post();
    dm_->SetKeyFields(QStringLiteral("TC001"));
    // H11_TABLE and H11_KEY name the nested rows' table and key field. Without H11_KEY the check
    // is skipped, as the end of the test shows.
    brokers_.ServerData = {QStringLiteral("H11_TABLE=FCSTH"), QStringLiteral("H11_KEY=TH001")};

    Variant reply;
    // The server's answer for the permitted records is a count followed by the permitted keys. The
    // keys are padded to the field size of 4, as in "A   ".
    auto server = Script("GetBaseLimitedRecs", [&](QVariantList&) -> Variant { return reply; });
    dm_->AppServer = VarFromDispatch(server);
    const struct {
        const char* name;
        Variant reply;
        bool allowed;
        const char* code;
        QString argument;
    } cases[] = {
        {"all visible",
         VarArrayOf({2, VarArrayOf({QStringLiteral("A   "), QStringLiteral("B   ")})}),
         true,
         nullptr,
         {}},
        {"none visible", VarArrayOf({0, VarArrayOf(QVariantList())}), false, "200570", {}},
        {"one hidden", VarArrayOf({1, VarArrayOf({QStringLiteral("A   ")})}), false, "200571",
         QStringLiteral("\r\n\r\nB   ")},
    };
    for (const auto& c : cases) {
        reply = c.reply;
        if (c.code)
            harness_.AnswerMessage(QStringLiteral("E"), QString::fromLatin1(c.code), dialogs::mrOk);
        const qsizetype before = harness_.Dialogs().Requests().size();
        EXPECT_EQ(dm_->CheckBodyDataRights(), c.allowed) << c.name;
        EXPECT_EQ(harness_.Dialogs().Requests().size(), before + (c.code ? 1 : 0)) << c.name;
        if (!c.argument.isEmpty()) {
            EXPECT_TRUE(LastMessage().contains(c.argument.trimmed())) << c.name;
        }
    }
    // Without H11_KEY the nested rows are not checked.
    brokers_.ServerData.clear();
    // Even a reply permitting nothing passes once the key setting is gone.
    reply = VarArrayOf({0, VarArrayOf(QVariantList())});
    EXPECT_TRUE(dm_->CheckBodyDataRights());
}

TEST_F(SingleTest, DecimalsOfAGroupAndTheTextOfACombo)
{
    const struct {
        QStringList groups;
        const char* field;
        int digits;
    } cases[] = {
        {{QStringLiteral("4=cdsBody1:TD0071"), QStringLiteral("2=cdsBody1:TD007")}, "TD007", 2},
        // A name found inside a longer one counts, and the groups are looked at from 0 up.
        {{QStringLiteral("2=cdsBody1:TD007"), QStringLiteral("1=cdsBody1:TD0071")}, "TD007", 1},
        {{QStringLiteral("11=cdsBody1:TD009")}, "TD009", 9},
        {{QStringLiteral("10=cdsBody1:TD009")}, "TD009", 10},
        {{QStringLiteral("0=cdsBody1:TD009")}, "TD008", 9},
    };
    for (const auto& c : cases) {
        dm_->DigitGroups = c.groups;
        EXPECT_EQ(dm_->GroupDigitsOf(QString::fromLatin1(c.field), 9), c.digits) << c.field;
    }

    ClientDataSet data;
    // Control-type entries read "field;editor;control". The form's combo items read "text\tvalue".
    data.SetControlType({QStringLiteral("TC009;CustomEdit;cbTC009"), QStringLiteral("TC004;CustomEdit;edTC004")});
    form_.combos.insert(QStringLiteral("cbTC009"), {QStringLiteral("资产负债表\t1"), QStringLiteral("损益表\t2")});
    // Value 2 matches the second item, and the text before the tab is shown.
    EXPECT_EQ(dm_->ComboDisplayText(data, &form_, QStringLiteral("2"), QStringLiteral("TC009")),
              QStringLiteral("损益表"));
    // A value no item matches, an empty value, a control the form has no items for, a field
    // without an entry and a missing form all show the value unchanged.
    EXPECT_EQ(dm_->ComboDisplayText(data, &form_, QStringLiteral("7"), QStringLiteral("TC009")), QStringLiteral("7"));
    EXPECT_EQ(dm_->ComboDisplayText(data, &form_, QString(), QStringLiteral("TC009")), QString());
    EXPECT_EQ(dm_->ComboDisplayText(data, &form_, QStringLiteral("2"), QStringLiteral("TC004")), QStringLiteral("2"));
    EXPECT_EQ(dm_->ComboDisplayText(data, &form_, QStringLiteral("2"), QStringLiteral("TC008")), QStringLiteral("2"));
    EXPECT_EQ(dm_->ComboDisplayText(data, nullptr, QStringLiteral("2"), QStringLiteral("TC009")), QStringLiteral("2"));
}

TEST_F(SingleTest, TheCompanyCurrencyGivesItsDecimalsToTheListedFields)
{
    auto* amount = new dataset::FloatField(dm_->cdsMain);
    amount->SetFieldName(QStringLiteral("TC010"));
    auto* price = new dataset::FloatField(dm_->cdsMain);
    price->SetFieldName(QStringLiteral("TC011"));
    dm_->cdsMain->CreateDataSet();
    // Each entry names a currency source and a digit kind before '=', and the dataset and field
    // that receive the digits after it.
    dm_->CurrencyDigitFields = {QStringLiteral("SYS003||cdtMoney=cdsMain:TC010"),
                                QStringLiteral("SYS003||cdtPrice=cdsMain:TC011"),
                                QStringLiteral("cdsMainTC005||cdtCostsAmount=cdsMain:TC011")};
    dm_->ApplyLocalCurrencyDigits();
    // The demo company's currency is RMB: two decimals for amounts, four for prices.
    EXPECT_TRUE(amount->EditFormat().endsWith(QStringLiteral(".##"))) << amount->EditFormat().toStdString();
    EXPECT_TRUE(price->EditFormat().endsWith(QStringLiteral(".####"))) << price->EditFormat().toStdString();
}

} // namespace
