/*
 * Checks that a table model over a fetch-on-demand head dataset, served five records at a time by
 * the demo server on SQLite, grows through row insertions as more is asked of it. The first test
 * fetches one packet by hand, lets a shown view pull the rest by scrolling, then moves the dataset
 * cursor by moving the view. The second test runs Qt's model checker on the model while the
 * dataset jumps to its last record and deletes it.
 */
#include "platform/dataset/DataSource.h"
#include "platform/widgets/DataSetSelectionSync.h"
#include "platform/widgets/DataSetTableModel.h"
#include "tests/platform/appserver/DemoServerTest.h"
#include "tests/platform/appserver/DocumentClient.h"
#include "tests/platform/appserver/StorageBackends.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using qrv::test::ConnectedServer;
using qrv::test::DemoServerTest;
using qrv::test::DocumentClient;
using qrv::test::OnSQLite;

namespace {

class ModelOverDemoServer : public DemoServerTest<OnSQLite> {};

} // namespace

// The demo company's 22 statement heads, five to a packet: the grid asks for more as it needs them.
TEST_F(ModelOverDemoServer, AGridFetchesTheHeadsPacketByPacketAsItIsScrolled)
{
    DocumentClient client(ConnectedServer(), 5);
    client.Open(QString());
    // With fetch on demand the head holds only its first packet, so the model starts at 5 rows and
    // canFetchMore answers true.
    client.head->SetFetchOnDemand(true);
    dataset::DataSource source;
    source.SetDataSet(client.head);
    DataSetTableModel model;
    model.SetDataSource(&source);
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_TRUE(model.canFetchMore(QModelIndex()));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.fetchMore(QModelIndex());
    ASSERT_EQ(inserted.size(), 1);
    // rowsInserted carries (parent, first, last): one packet of five appends rows 5 to 9, taking
    // the count from 5 to 10.
    EXPECT_EQ(inserted.front().at(1).toInt(), 5);
    EXPECT_EQ(inserted.front().at(2).toInt(), 9);
    EXPECT_EQ(model.rowCount(), 10);

    // A view scrolled to its end fetches the rest, row signals only.
    QTableView view;
    view.resize(400, 200);
    view.setModel(&model);
    DataSetSelectionSync sync(&view, &model);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Twelve rows remain, needing packets of 5, 5 and 2; the bound of ten rounds keeps the loop
    // finite, and processEvents lets the view react to each scroll.
    for (int i = 0; i < 10 && model.canFetchMore(QModelIndex()); ++i) {
        view.scrollToBottom();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(model.rowCount(), 22);
    EXPECT_EQ(client.head->RecordCount(), 22);
    // New rows must arrive as insertions only, since a reset would invalidate every index the view
    // holds.
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(
        model.index(21, model.ColumnOf(client.head->FieldByName(QStringLiteral("TC001")))).data().toString().size(), 4);

    // Moving the view moves the dataset across the fetched rows.
    view.setCurrentIndex(model.index(17, 0));
    // Model rows count from 0 and RecNo from 1, so row 17 is record 18.
    EXPECT_EQ(client.head->RecNo(), 18);
}

TEST_F(ModelOverDemoServer, QtsModelCheckerFollowsAFetchingGridOverTheServer)
{
    DocumentClient client(ConnectedServer(), 5);
    client.Open(QString());
    client.head->SetFetchOnDemand(true);
    dataset::DataSource source;
    source.SetDataSet(client.head);
    DataSetTableModel model;
    model.SetDataSource(&source);
    // Fatal mode stops at the first inconsistency, and the checker calls fetchMore itself while
    // walking the model, hence more than one packet.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_GT(model.rowCount(), 5) << "the checker fetches as it checks";
    // Going to the last record fetches the rest while the cursor moves.
    client.head->Last();
    EXPECT_EQ(model.rowCount(), 22);
    // The last of 22 records is row 21, so the model's current row follows the cursor.
    EXPECT_EQ(model.CurrentRow(), 21);
    client.head->Delete();
    EXPECT_EQ(model.rowCount(), 21);
}
