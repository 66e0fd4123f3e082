#pragma once

#include "platform/appserver/Database.h"
#include "platform/appserver/LookupServer.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Storage.h"
#include "platform/automation/AutomationObject.h"
#include "platform/automation/OleClassRegistry.h"
#include "tests/platform/appserver/StorageBackends.h"
#include "tests/support/PgCluster.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrv::test {

// A remote data module of this process, connected to the demo company as the program does.
inline Variant ConnectedServer(const char* user = "DS")
{
    Variant server = CreateOleObject(appserver::RemoteDataModule::ProgId());
    EXPECT_EQ(OleCall(server, QStringLiteral("Connect"), {ConnectArray("KTRV31", user, "DEMO", "DEMO")}).toInt(), 0);
    return server;
}

// A fresh demo company on the engine of `Backend`, the server classes made creatable over it, and the
// test's own connection to it. On PostgreSQL without a server the test is skipped and db_ stays empty.
template <class Backend> class DemoServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Backend::kKind == appserver::DbKind::PostgreSQL && !PgCluster::Require())
            return;
        storage_ = std::make_shared<appserver::Storage>(FreshSettings(Backend::kKind, dir_));
        storage_->Initialise();
        appserver::RegisterServerClasses(storage_);
        db_ = storage_->OpenCompany(QStringLiteral("DEMO"));
    }
    void TearDown() override
    {
        OleClassRegistry::Unregister(appserver::RemoteDataModule::ProgId());
        OleClassRegistry::Unregister(appserver::LookupServer::ProgId());
    }

    TempDir dir_;
    std::shared_ptr<appserver::Storage> storage_;
    std::unique_ptr<appserver::Database> db_;
};

} // namespace qrv::test
