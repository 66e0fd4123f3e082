/*
 * Tests how ApplyUpdates sends the change log of a head dataset and its body to the fixture's
 * provider and reconciles the answer. The provider's RefuseIf hook decides, for each delta row and
 * its level (0 for heads, 1 for lines), whether to refuse it, and OnReconcileError handlers on the
 * head and the body report each refusal. The tests check which steps leave the log, what reaches
 * the provider's stored table, how the ReconcileAction chosen by a handler changes a refused row,
 * and that a failure midway or in a handler loses no pending change.
 */
#include "platform/automation/Exceptions.h"
#include "platform/automation/Variant.h"
#include "tests/platform/dataset/DocumentFixture.h"

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

// Uses SetAsVariant so that callers can pass text or numbers; changeThree passes both.
void set(ClientDataSet* ds, const char* name, const QVariant& v)
{
    ds->FieldByName(QString::fromLatin1(name))->SetAsVariant(v);
}

// Three documents: the first gets a new remark, the second a changed first line, the third a
// changed remark and a changed second line.
void changeThree(Documents& d, const QString& secondAmount = QStringLiteral("20"))
{
    d.head->First();
    d.head->Edit();
    set(d.head, "TC008", QStringLiteral("first"));
    d.head->Post();
    d.head->Next();
    d.body->First();
    d.body->Edit();
    set(d.body, "TD007", secondAmount);
    // Posting the head also posts the body line being edited. The head itself is unchanged, so
    // this adds only the line's step.
    d.head->Post();
    d.head->Next();
    d.head->Edit();
    set(d.head, "TC008", QStringLiteral("third"));
    d.body->Last();
    d.body->Edit();
    set(d.body, "TD007", 30);
    d.head->Post();
}

// Records which dataset's handler saw a refusal, together with the error and the update kind it
// was given.
struct Reconciled {
    QString dataSet;
    ReconcileError error;
    UpdateKind kind;
};

} // namespace

TEST(Apply, RefusedRowsRunOnReconcileErrorAndStayWhileAcceptedRowsLeaveTheLog)
{
    Documents docs(3, 2);
    docs.Open();
    changeThree(docs, QStringLiteral("666"));
    // Doc 02's line with amount 666 and doc 03's head with remark "third" are refused on their
    // own. Doc 03's changed line is also refused because its head was.
    docs.provider.RefuseIf = [](const DeltaRow& row, int level) -> QString {
        if (level == 1 && row.values.value(5).toDouble() == 666)
            return QStringLiteral("amount refused");
        if (level == 0 && VarToStr(row.values.value(4)) == QLatin1String("third"))
            return QStringLiteral("remark refused");
        return QString();
    };
    std::vector<Reconciled> seen;
    // The action starts as Skip; this handler leaves it so the refused row stays in the log.
    docs.head->OnReconcileError = [&](ClientDataSet& ds, const ReconcileError& e, UpdateKind k, ReconcileAction& a) {
        EXPECT_EQ(a, ReconcileAction::Skip) << "the default keeps the change";
        seen.push_back({ds.objectName(), e, k});
    };
    docs.body->OnReconcileError = [&](ClientDataSet& ds, const ReconcileError& e, UpdateKind k, ReconcileAction&) {
        seen.push_back({ds.objectName(), e, k});
    };
    // Four steps: the remark of 01, the line of 02, and the remark and the line of 03.
    EXPECT_EQ(docs.head->ChangeCount(), 4);
    // An argument of -1 allows any number of errors. One provider call returns 3 refusals: 02's
    // line, 03's head and 03's line.
    EXPECT_EQ(docs.head->ApplyUpdates(-1), 3);
    EXPECT_EQ(docs.provider.ApplyCalls, 1);
    ASSERT_EQ(seen.size(), 3u);
    // The line refusal is reported first, through the body's handler, with context qryBody and
    // error code 9.
    EXPECT_EQ(seen[0].dataSet, QStringLiteral("cdsBody1")) << "a line's refusal goes to the body's handler";
    EXPECT_EQ(seen[0].error.message, QStringLiteral("amount refused"));
    EXPECT_EQ(seen[0].error.context, QStringLiteral("qryBody"));
    EXPECT_EQ(seen[0].error.errorCode, 9);
    EXPECT_EQ(seen[0].kind, UpdateKind::Modify);
    EXPECT_EQ(seen[1].dataSet, QStringLiteral("cdsMain"));
    EXPECT_EQ(seen[1].error.message, QStringLiteral("remark refused"));
    // previousError of the second report holds the code of the report before it, 9.
    EXPECT_EQ(seen[1].error.previousError, 9);
    EXPECT_EQ(seen[2].dataSet, QStringLiteral("cdsBody1"));
    EXPECT_EQ(seen[2].error.message, QStringLiteral("The row it belongs to was refused"));
    // The first document's remark was stored and left the log; the refused rows are still there.
    EXPECT_EQ(docs.head->ChangeCount(), 3);
    EXPECT_EQ(docs.provider.Table().rows[0].values[4], QVariant(QStringLiteral("first")));
    docs.head->First();
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Unmodified);
    docs.head->Last();
    // Doc 01 left the log and is Unmodified, while doc 03, last, is still Modified.
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Modified);
    // Once the server accepts them, a second apply sends only what is left.
    docs.provider.RefuseIf = nullptr;
    // With a limit of 0 and nothing refused, the apply returns 0 and empties the log.
    EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(docs.head->ChangeCount(), 0);
    EXPECT_EQ(docs.provider.LastDelta.RowCount(), 4) << "two heads, one carrying its changed line";
    // 02's first line now has amount 666 and 03's second line has 30, as sent by the second apply.
    EXPECT_EQ(docs.Stored(),
              (QStringList{QStringLiteral("01:0001=101,0002=102"), QStringLiteral("02:0001=666,0002=202"),
                           QStringLiteral("03:0001=301,0002=30")}));
}

// With a limit of 0, one refusal makes the provider roll back the whole apply. The stored rows
// match the snapshot, the handler runs once, and all four steps stay in the log.
TEST(Apply, WithNoErrorAllowedARefusalStoresNothingAndLosesNothing)
{
    Documents docs(3, 2);
    docs.Open();
    changeThree(docs);
    docs.provider.RefuseIf = [](const DeltaRow& row, int level) -> QString {
        return level == 0 && VarToStr(row.values.value(4)) == QLatin1String("third") ? QStringLiteral("no") : QString();
    };
    const QStringList before = docs.Stored();
    int reconciled = 0;
    docs.head->OnReconcileError = [&](ClientDataSet&, const ReconcileError&, UpdateKind, ReconcileAction&) {
        ++reconciled;
    };
    // The return value still counts the refusal: 1.
    EXPECT_EQ(docs.head->ApplyUpdates(0), 1);
    EXPECT_EQ(reconciled, 1);
    EXPECT_EQ(docs.Stored(), before);
    EXPECT_EQ(docs.head->ChangeCount(), 4) << "the server rolled back, so every change stays";
}

// FailNextApply makes the provider throw during the apply. Afterwards the log holds the same delta
// rows as before, and a retry stores everything, including 03's remark.
TEST(Apply, AnApplyThatFailsHalfwayLosesNothing)
{
    Documents docs(3, 2);
    docs.Open();
    changeThree(docs);
    const Delta pending = docs.head->DeltaPacket();
    docs.provider.FailNextApply = true;
    EXPECT_THROW(docs.head->ApplyUpdates(0), Exception);
    EXPECT_EQ(docs.head->ChangeCount(), 4);
    const Delta after = docs.head->DeltaPacket();
    // Equal rows mean that no step was lost or dropped while the failed apply unwound.
    EXPECT_EQ(after.rows, pending.rows);
    EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(docs.head->ChangeCount(), 0);
    EXPECT_EQ(docs.provider.Table().rows[2].values[4], QVariant(QStringLiteral("third")));
}

// Documents(3, 0) has three heads and no lines, so all delta rows are at level 0. The provider
// refuses every row, and the handler answers Cancel, then Merge, then Abort, in the order it is
// called.
TEST(Apply, ReconcileActionsDecideWhatBecomesOfARefusedRow)
{
    Documents docs(3, 0);
    docs.head->Open();
    for (int i = 0; i < 3; ++i) {
        docs.head->Edit();
        set(docs.head, "TC008", QStringLiteral("refuse %1").arg(i + 1));
        docs.head->Post();
        docs.head->Next();
    }
    docs.provider.RefuseIf = [](const DeltaRow&, int) { return QStringLiteral("refused"); };
    int calls = 0;
    docs.head->OnReconcileError = [&](ClientDataSet&, const ReconcileError&, UpdateKind, ReconcileAction& action) {
        ++calls;
        action = calls == 1 ? ReconcileAction::Cancel : calls == 2 ? ReconcileAction::Merge : ReconcileAction::Abort;
    };
    // The result counts refusals, 3, even though Cancel and Merge settle two of those rows.
    EXPECT_EQ(docs.head->ApplyUpdates(-1), 3);
    EXPECT_EQ(calls, 3);
    docs.head->First();
    EXPECT_EQ(docs.head->FieldByName(QStringLiteral("TC008"))->AsString(), QStringLiteral("remark 1"))
        << "cancel reverts the row";
    docs.head->Next();
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Unmodified) << "merge takes the row as it is";
    EXPECT_EQ(docs.head->FieldByName(QStringLiteral("TC008"))->AsString(), QStringLiteral("refuse 2"));
    docs.head->Next();
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Modified) << "abort keeps the change";
    // Only the row whose handler chose Abort keeps its step.
    EXPECT_EQ(docs.head->ChangeCount(), 1);
}

// A handler that throws still lets the accepted row commit: SilentAbort leaves ApplyUpdates after
// the "good" row has left the log.
TEST(Apply, AnExceptionInTheReconcileHandlerStillStoresTheAcceptedRows)
{
    Documents docs(2, 0);
    docs.head->Open();
    docs.head->Edit();
    set(docs.head, "TC008", QStringLiteral("good"));
    docs.head->Post();
    docs.head->Next();
    docs.head->Edit();
    set(docs.head, "TC008", QStringLiteral("bad"));
    docs.head->Post();
    docs.provider.RefuseIf = [](const DeltaRow& row, int) {
        return VarToStr(row.values.value(4)) == QLatin1String("bad") ? QStringLiteral("refused") : QString();
    };
    docs.head->OnReconcileError = [](ClientDataSet&, const ReconcileError&, UpdateKind, ReconcileAction&) { Abort(); };
    EXPECT_THROW(docs.head->ApplyUpdates(-1), SilentAbort);
    EXPECT_EQ(docs.head->ChangeCount(), 1) << "only the refused row stays";
    docs.head->First();
    EXPECT_EQ(docs.head->UpdateStatus(), UpdateStatus::Unmodified);
}

// Opening with neither a provider nor a data packet throws a message that starts with the object
// name, and the dataset stays closed.
TEST(Apply, ADataSetWithoutProviderSaysSo)
{
    ClientDataSet ds;
    ds.setObjectName(QStringLiteral("cdsLost"));
    try {
        ds.Open();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("cdsLost: Missing data provider or data packet"));
    }
    EXPECT_FALSE(ds.Active());
}

// Six steps of every kind in one apply: an edit of 01, a deletion of 02, a new document 09, a
// changed line of 03, a deletion of 04 and an edit of 05. Whatever the server refuses stays in the
// log in its step order with its error, and nothing it stored does.
TEST(Apply, AMixedApplyKeepsExactlyTheRefusedStepsInTheirOrder)
{
    const auto sixSteps = [](Documents& d) {
        d.head->First();
        d.head->Edit();
        set(d.head, "TC008", QStringLiteral("edit 01"));
        d.head->Post();
        d.head->Next();
        // The cursor is on 02 after Next, so this deletes 02.
        d.head->Delete();
        d.head->Append();
        for (const auto& [name, value] : {std::pair{"TC001", "2026"}, {"TC002", "09"}, {"TC003", "9"}, {"TC004", "1"}})
            set(d.head, name, QString::fromLatin1(value));
        d.head->Post();
        // With 02 gone, First and then Next land on 03, whose first line is edited next.
        d.head->First();
        d.head->Next();
        d.body->First();
        d.body->Edit();
        set(d.body, "TD007", 777);
        d.head->Post();
        d.head->Next();
        d.head->Delete();
        // After 04 is deleted the cursor is on 05, which is then edited.
        d.head->Edit();
        set(d.head, "TC008", QStringLiteral("edit 05"));
        d.head->Post();
    };
    struct Case {
        const char* what;
        QStringList refused;
        QStringList undoOrder;
        QStringList stored;
    };
    const QString s01 = QStringLiteral("01:0001=101");
    const QString s02 = QStringLiteral("02:0001=201");
    const QString s03 = QStringLiteral("03:0001=301");
    const QString s03Changed = QStringLiteral("03:0001=777");
    const QString s04 = QStringLiteral("04:0001=401");
    const QString s05 = QStringLiteral("05:0001=501");
    // The new document 09 has no lines, so its stored entry has nothing after the colon.
    const QString s09 = QStringLiteral("09:");
    const Case cases[] = {
        {"nothing refused", {}, {}, {s01, s03Changed, s05, s09}},
        {"the first and the last step", {"01", "05"}, {"05M", "01M"}, {s01, s03Changed, s05, s09}},
        {"the deletions", {"02", "04"}, {"04D", "02D"}, {s01, s02, s03Changed, s04, s05, s09}},
        {"the new document and the line", {"09", "03/0001"}, {"03/0001M", "09I"}, {s01, s03, s05}},
        {"all but the line",
         {"01", "02", "09", "04", "05"},
         {"05M", "04D", "09I", "02D", "01M"},
         {s01, s02, s03Changed, s04, s05}},
        {"every step",
         {"01", "02", "09", "03/0001", "04", "05"},
         {"05M", "04D", "03/0001M", "09I", "02D", "01M"},
         {s01, s02, s03, s04, s05}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Documents docs(5, 1);
        docs.Open();
        sixSteps(docs);
        ASSERT_EQ(docs.head->ChangeCount(), 6);
        docs.provider.RefuseIf = [&c](const DeltaRow& row, int level) -> QString {
            // A deleted row carries only its original values, so the label is read from original
            // when values is empty.
            const QVariantList& v = row.values.isEmpty() ? row.original : row.values;
            // Heads are labelled by field 1 (for example "03"); lines add field 4, giving for
            // example "03/0001".
            const QString label =
                level == 0 ? VarToStr(v.value(1)) : VarToStr(v.value(1)) + u'/' + VarToStr(v.value(4));
            return c.refused.contains(label) ? QStringLiteral("refused ") + label : QString();
        };
        QStringList errors;
        docs.head->OnReconcileError = [&](ClientDataSet&, const ReconcileError& e, UpdateKind, ReconcileAction&) {
            errors.append(e.message);
        };
        // The body shares the head's handler, so refusals at both levels are collected in one
        // list.
        docs.body->OnReconcileError = docs.head->OnReconcileError;
        EXPECT_EQ(docs.head->ApplyUpdates(-1), c.refused.size());
        // Both lists are sorted because only the set of messages is compared, not the order of the
        // reports.
        errors.sort();
        QStringList expectedErrors;
        for (const QString& r : c.refused)
            expectedErrors.append(QStringLiteral("refused ") + r);
        expectedErrors.sort();
        EXPECT_EQ(errors, expectedErrors);
        QStringList stored = docs.Stored();
        stored.sort();
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(docs.head->ChangeCount(), c.refused.size());
        EXPECT_EQ(UndoAll(*docs.head), c.undoOrder);
        // Once every remaining step is undone, no pending row is left.
        EXPECT_EQ(PendingRows(*docs.head), QStringList());
    }
}
