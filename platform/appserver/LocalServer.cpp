/*
 * Registers the two server classes with the class registry so that creating either one builds its
 * object on a single Storage shared by both, created and initialised on the first creation.
 */
#include "platform/appserver/LocalServer.h"

#include "platform/appserver/LookupServer.h"
#include "platform/appserver/RemoteDataModule.h"
#include "platform/appserver/Storage.h"
#include "platform/automation/OleClassRegistry.h"

#include <mutex>

namespace qrv::appserver {

namespace {

class LazyStorage {
public:
    explicit LazyStorage(StorageSettings settings) : settings_(std::move(settings)) {}

    // A failure leaves nothing behind, so the next creation tries again.
    std::shared_ptr<Storage> Get()
    {
        // Concurrent first creations wait on the mutex and get one Storage; storage_ is set only
        // after Initialise returns.
        const std::lock_guard lock(mutex_);
        if (!storage_) {
            auto storage = std::make_shared<Storage>(settings_);
            storage->Initialise();
            storage_ = std::move(storage);
        }
        return storage_;
    }

private:
    std::mutex mutex_;
    StorageSettings settings_;
    std::shared_ptr<Storage> storage_;
};

} // namespace

void RegisterLocalServerClasses(const StorageSettings& settings)
{
    auto lazy = std::make_shared<LazyStorage>(settings);
    OleClassRegistry::Register(RemoteDataModule::ProgId(),
                               [lazy]() -> Dispatch { return std::make_shared<RemoteDataModule>(lazy->Get()); });
    OleClassRegistry::Register(LookupServer::ProgId(),
                               [lazy]() -> Dispatch { return std::make_shared<LookupServer>(lazy->Get()); });
}

} // namespace qrv::appserver
