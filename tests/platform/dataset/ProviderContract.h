#pragma once

#include "platform/dataset/Provider.h"
#include "tests/platform/dataset/MemoryProvider.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace qrv::dataset::test {

// What every provider must do for the datasets, whatever stores its rows. A provider joins the
// suite with INSTANTIATE_TEST_SUITE_P(Name, ProviderContract, ::testing::Values(ProviderFactory{name, make})), the
// factory storing the given table set (the document table of DocumentFixture.h: FCSTC-like head
// keyed by TC001..TC004 with FCSTD-like lines nested as qryBody, keyed by TD001..TD005) and
// answering a provider over it.
struct ProviderFactory {
    const char* name;
    std::function<std::unique_ptr<Provider>(const MemoryTable& tables)> make;
    // Called in SetUp when set: answering false, it has marked the test skipped or failed.
    std::function<bool()> ready;
};

inline void PrintTo(const ProviderFactory& factory, std::ostream* os)
{
    *os << factory.name;
}

class ProviderContract : public ::testing::TestWithParam<ProviderFactory> {
protected:
    void SetUp() override;
    std::unique_ptr<Provider> Make(int heads, int lines) const;
    // Every row as "period:sequence=amount,…", read back through a fresh request.
    static QStringList ReadAll(Provider& provider);
};

} // namespace qrv::dataset::test
