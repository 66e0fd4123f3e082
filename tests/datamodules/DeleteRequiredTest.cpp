/*
 * Checks DeleteWithChildren and FindFirstEmptyRequired against in-memory documents. ThreeLevels
 * serves one table through a MemoryProvider and opens three ClientDataSets chained by their
 * DataSetFields, so a head or line row has nested rows beneath it. LogDeletes records each delete
 * through BeforeDelete. The DeleteWithChildren tests check the order in which rows go, how far the
 * all-records flag reaches, that the handlers in kDetached are silenced and restored, and the
 * state left after a failure. RequiredDocument puts a Documents head into edit with an extra
 * calculated field and checks which field a required-field list yields.
 */
#include "datamodules/KnlBase.h"

#include "platform/automation/Variant.h"
#include "platform/dataset/DataSetField.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FloatField.h"
#include "platform/dataset/StringField.h"
#include "tests/platform/dataset/DocumentFixture.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::dataset;
using namespace qrv::dataset::test;

namespace {

QString text(const ClientDataSet* ds, const char* field)
{
    return ds->FieldByName(QString::fromLatin1(field))->AsString();
}

// A document whose lines carry their own nested rows (qryDetail under qryBody): cdsMain, cdsBody1 and cdsDetail.
// Line j of head i has `details` detail rows numbered j*10+k.
class ThreeLevels {
public:
    // provider is built from table() in the initializer list and is declared before the server
    // that serves it. The head must be open before nestedOn reads its qryBody field, and the body
    // before the detail.
    ThreeLevels(int heads, int lines, int details) : provider(table(heads, lines, details))
    {
        server.Add(QStringLiteral("pvdMain"), &provider);
        head = new ClientDataSet(&module);
        head->setObjectName(QStringLiteral("cdsMain"));
        head->SetRemoteServer(&server);
        head->SetProviderName(QStringLiteral("pvdMain"));
        head->Open();
        body = nestedOn(head, "qryBody", "cdsBody1");
        detail = nestedOn(body, "qryDetail", "cdsDetail");
    }

    // Every delete, in order, as "dataset:key".
    void LogDeletes(ClientDataSet* ds, const char* keyField)
    {
        // keyField must outlive the handler, and the callers pass string literals. Each row is
        // logged before it goes, so the list shows the delete order.
        ds->BeforeDelete = [this, keyField](ClientDataSet& d) {
            deletes << d.objectName() + u':' + d.FieldByName(QString::fromLatin1(keyField))->AsString();
        };
    }

    QObject module;
    MemoryProvider provider;
    MemoryRemoteServer server;
    ClientDataSet* head = nullptr;
    ClientDataSet* body = nullptr;
    ClientDataSet* detail = nullptr;
    QStringList deletes;

private:
    // The datasets are parented to module, which frees them. Opened on the master's DataSetField,
    // each one shows the nested rows of the master's current record.
    ClientDataSet* nestedOn(ClientDataSet* master, const char* field, const char* name)
    {
        auto* ds = new ClientDataSet(&module);
        ds->setObjectName(QString::fromLatin1(name));
        ds->SetDataSetField(qobject_cast<DataSetField*>(master->FieldByName(QString::fromLatin1(field))));
        ds->Open();
        return ds;
    }

    static MemoryTable table(int heads, int lines, int details)
    {
        const auto desc = [](const char* name, FieldType type, int size = 0) {
            FieldDesc d;
            d.name = QString::fromLatin1(name);
            d.type = type;
            d.size = size;
            return d;
        };
        FieldDesc detailField = desc("qryDetail", FieldType::DataSet);
        detailField.fields = {desc("TE001", FieldType::String, 2), desc("TE002", FieldType::String, 4),
                              desc("TE003", FieldType::String, 4)};
        FieldDesc bodyField = desc("qryBody", FieldType::DataSet);
        bodyField.fields = {desc("TD001", FieldType::String, 2), desc("TD002", FieldType::String, 4), detailField};
        MemoryTable t;
        t.fields = {desc("TC001", FieldType::String, 2), bodyField};
        t.keyFields = {QStringLiteral("TC001")};
        t.nestedKeys[QStringLiteral("qryBody")] = {QStringLiteral("TD001"), QStringLiteral("TD002")};
        t.nestedKeys[QStringLiteral("qryDetail")] = {QStringLiteral("TE001"), QStringLiteral("TE002"),
                                                     QStringLiteral("TE003")};
        for (int i = 1; i <= heads; ++i) {
            const QString h = QString::number(i);
            PacketRow head;
            head.values = {h, VarNull()};
            std::vector<PacketRow> bodyRows;
            for (int j = 1; j <= lines; ++j) {
                PacketRow line;
                line.values = {h, QString::number(j), VarNull()};
                std::vector<PacketRow> detailRows;
                for (int k = 1; k <= details; ++k) {
                    PacketRow d;
                    d.values = {h, QString::number(j), QString::number(j * 10 + k)};
                    detailRows.push_back(d);
                }
                line.nested.push_back(detailRows);
                bodyRows.push_back(line);
            }
            head.nested.push_back(bodyRows);
            t.rows.push_back(head);
        }
        return t;
    }
};

// The handlers a detached delete takes away.
using Member = DataSetEvents::Handler DataSetEvents::*;
// Member pointers into DataSetEvents let the tests set and check all four handlers on each dataset
// in one loop.
const std::pair<const char*, Member> kDetached[] = {{"BeforeDelete", &DataSetEvents::BeforeDelete},
                                                    {"AfterDelete", &DataSetEvents::AfterDelete},
                                                    {"BeforeScroll", &DataSetEvents::BeforeScroll},
                                                    {"AfterScroll", &DataSetEvents::AfterScroll}};

} // namespace

TEST(DeleteWithChildren, AllRowsOfANestedBodyGoWithTheirOwnNestedRowsFirst)
{
    // Rows go from the last line back, and each line's details go before the line: 22, 21, body 2,
    // then 12, 11, body 1. With the third argument false, BeforeDelete runs, and that is what
    // fills the log.
    ThreeLevels doc(1, 2, 2);
    doc.LogDeletes(doc.body, "TD002");
    doc.LogDeletes(doc.detail, "TE003");

    EXPECT_TRUE(DeleteWithChildren(*doc.body, true, false));

    EXPECT_EQ(doc.deletes, (QStringList{QStringLiteral("cdsDetail:22"), QStringLiteral("cdsDetail:21"),
                                        QStringLiteral("cdsBody1:2"), QStringLiteral("cdsDetail:12"),
                                        QStringLiteral("cdsDetail:11"), QStringLiteral("cdsBody1:1")}));
    EXPECT_TRUE(doc.body->IsEmpty());
    EXPECT_EQ(doc.head->RecordCount(), 1) << "the head stays";
    EXPECT_FALSE(doc.body->ControlsDisabled());
}

TEST(DeleteWithChildren, TheHeadGoesWithItsLinesAndTheApplyRemovesThemAll)
{
    Documents docs(3, 2);
    docs.Open();
    // With the cursor on document 2, that head and its two lines are deleted as three changes.
    // Applying them leaves documents 01 and 03 in storage.
    docs.head->Next();

    EXPECT_TRUE(DeleteWithChildren(*docs.head, true, true));

    EXPECT_EQ(docs.head->RecordCount(), 2);
    EXPECT_EQ(docs.head->ChangeCount(), 3) << "two lines and the head";
    EXPECT_EQ(docs.head->ApplyUpdates(0), 0);
    EXPECT_EQ(docs.Stored(),
              (QStringList{QStringLiteral("01:0001=101,0002=102"), QStringLiteral("03:0001=301,0002=302")}));
}

TEST(DeleteWithChildren, OnlyTheCurrentRecordGoesWithoutTheAllFlagOrOutsideANestedDataSet)
{
    Documents docs(3, 3);
    docs.Open();
    docs.body->Next();
    EXPECT_TRUE(DeleteWithChildren(*docs.body, false, false));
    EXPECT_EQ(docs.body->RecordCount(), 2);
    docs.body->First();
    EXPECT_EQ(text(docs.body, "TD005"), QStringLiteral("0001"));
    docs.body->Next();
    EXPECT_EQ(text(docs.body, "TD005"), QStringLiteral("0003"));

    // The all-records flag empties nested datasets only; a head loses its current record.
    EXPECT_TRUE(DeleteWithChildren(*docs.head, true, false));
    EXPECT_EQ(docs.head->RecordCount(), 2);
}

TEST(DeleteWithChildren, DetachedHandlersDoNotRunAndAreBackAfterwards)
{
    // Every handler records its own runs, and the only entries allowed are AfterScroll on body or
    // detail. AfterOpen is not in kDetached, so closing and reopening the head afterwards still
    // runs it exactly once.
    ThreeLevels doc(2, 2, 1);
    QStringList ran;
    for (ClientDataSet* ds : {doc.head, doc.body, doc.detail})
        for (const auto& [name, member] : kDetached)
            ds->*member = [&ran, event = QString::fromLatin1(name)](ClientDataSet& d) {
                ran << d.objectName() + u':' + event;
            };
    int afterOpen = 0;
    doc.head->AfterOpen = [&afterOpen](ClientDataSet&) { ++afterOpen; };

    EXPECT_TRUE(DeleteWithChildren(*doc.head, true, true));
    // Only a nested dataset that follows its master to another record scrolls with it, handlers back by then.
    for (const QString& entry : ran)
        EXPECT_TRUE(entry.endsWith(QStringLiteral(":AfterScroll")) && !entry.startsWith(QStringLiteral("cdsMain")))
            << entry.toStdString() << " ran during the delete";
    EXPECT_EQ(doc.head->RecordCount(), 1);

    for (ClientDataSet* ds : {doc.head, doc.body, doc.detail})
        for (const auto& [name, member] : kDetached)
            EXPECT_TRUE(bool(ds->*member)) << ds->objectName().toStdString() << ' ' << name << " is back";
    EXPECT_TRUE(bool(doc.head->AfterOpen)) << "other handlers are left alone";
    doc.head->Close();
    doc.head->Open();
    EXPECT_EQ(afterOpen, 1);
}

TEST(DeleteWithChildren, AFailedDeleteRaisesWithHandlersAndControlsRestored)
{
    ThreeLevels doc(1, 2, 2);
    // The lines of the head cannot be deleted: the failure comes out of the middle of the nested delete.
    doc.detail->SetReadOnly(true);
    // Empty lambdas are set so that the bool check after the failure can tell restored handlers
    // from cleared ones.
    for (ClientDataSet* ds : {doc.head, doc.body, doc.detail})
        for (const auto& [name, member] : kDetached)
            ds->*member = [](ClientDataSet&) {};

    try {
        DeleteWithChildren(*doc.head, true, true);
        ADD_FAILURE() << "deleted";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("cdsDetail: Cannot modify a read-only dataset"));
    }

    // Though the delete raised, the head row survives, and every dataset has its controls enabled
    // and its four handlers back.
    EXPECT_EQ(doc.head->RecordCount(), 1);
    for (ClientDataSet* ds : {doc.head, doc.body, doc.detail}) {
        EXPECT_FALSE(ds->ControlsDisabled()) << ds->objectName().toStdString();
        for (const auto& [name, member] : kDetached)
            EXPECT_TRUE(bool(ds->*member)) << ds->objectName().toStdString() << ' ' << name << " is back";
    }
}

namespace {

// The head of a document in edit with every field filled, plus fields the search must pass over.
class RequiredDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The calculated TC008C must be declared before Open. Edit puts the head in a state where
        // Set can write.
        auto* calc = new StringField(docs.head);
        calc->SetFieldName(QStringLiteral("TC008C"));
        calc->SetSize(10);
        calc->SetFieldKind(FieldKind::Calculated);
        docs.Open();
        docs.head->Edit();
    }
    void Set(const char* field, const QString& value)
    {
        docs.head->FieldByName(QString::fromLatin1(field))->SetAsString(value);
    }
    QString Found(const QString& list) const
    {
        const Field* f = FindFirstEmptyRequired(*docs.head, list);
        return f ? f->FieldName() : QStringLiteral("<none>");
    }

    Documents docs{1, 1};
};

} // namespace

TEST_F(RequiredDocument, FindsTheFirstEmptyFieldOfTheDataSetsOwnSection)
{
    // TC008 holds three blanks and TC003 an empty string; the other head fields stay filled. The
    // entry " tc008" still finds TC008, so entries are matched after trimming and without case.
    Set("TC008", QStringLiteral("   "));
    Set("TC003", QString());
    struct Case {
        const char* list;
        const char* found;
    };
    const Case cases[] = {
        {"cdsMain:TC008", "TC008"},                      // only blanks count as empty
        {"CDSMAIN:TC001,TC003,TC008", "TC003"},          // dataset names without case, fields in list order
        {"cdsBody1:TD005;cdsMain:TC002,TC008", "TC008"}, // the section of this dataset
        {"cdsBody1:TD005", "<none>"},                    // a list that does not name the dataset
        {"", "<none>"},
        {"cdsMain:TC001,TC002", "<none>"},         // all filled
        {"cdsMain:TC001;cdsMain:TC008", "<none>"}, // only the first section of the dataset counts
        {"cdsMain:NOSUCH,TC008C, tc008", "TC008"}, // unknown and calculated fields are passed over
        {"cdsMain", "<none>"},                     // a section without fields
    };
    for (const Case& c : cases)
        EXPECT_EQ(Found(QString::fromLatin1(c.list)), QString::fromLatin1(c.found)) << c.list;
}

TEST_F(RequiredDocument, PassesOverReadOnlyAndInvisibleFields)
{
    Set("TC008", QString());
    Set("TC003", QString());
    // With TC003 read-only the search moves on to TC008. Once TC008 is hidden as well, nothing is
    // found, though both fields are empty.
    docs.head->FieldByName(QStringLiteral("TC003"))->SetReadOnly(true);
    EXPECT_EQ(Found(QStringLiteral("cdsMain:TC003,TC008")), QStringLiteral("TC008"));
    docs.head->FieldByName(QStringLiteral("TC008"))->SetVisible(false);
    EXPECT_EQ(Found(QStringLiteral("cdsMain:TC003,TC008")), QStringLiteral("<none>"));
}
