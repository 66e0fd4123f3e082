/*
 * Runs the shared ProviderContract test suite against MemoryProvider, whose factory builds one
 * from the MemoryTable of rows it is given.
 */
#include "tests/platform/dataset/MemoryProvider.h"
#include "tests/platform/dataset/ProviderContract.h"

namespace qrv::dataset::test {

INSTANTIATE_TEST_SUITE_P(Memory, ProviderContract,
                         ::testing::Values(ProviderFactory{"memory",
                                                           [](const MemoryTable& tables) -> std::unique_ptr<Provider> {
                                                               return std::make_unique<MemoryProvider>(tables);
                                                           },
                                                           {}}),
                         [](const ::testing::TestParamInfo<ProviderFactory>& info) {
                             // The factory's name becomes each instance's parameter suffix, so
                             // results read as Memory/ProviderContract.<test>/memory.
                             return std::string(info.param.name);
                         });

} // namespace qrv::dataset::test
