#pragma once

#include "module/KTRV31CF.h"
#include "server/Brokers.h"
#include "tests/support/WindowHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace qrv::test {

// The consolidated statements window of the demo company, opened in this process with the harness's work centre
// and login as the shell opens it. Shown unless the caller sizes it first.
inline std::unique_ptr<TfrmKtrv31> OpenStatementsWindow(WindowHarness& harness, bool show = true)
{
    harness.UseLoopbackServer();
    std::unique_ptr<TfrmKtrv31> window(CreateForm<TfrmKtrv31>());
    window->ModuleFileName = QStringLiteral("/opt/qrv/modules/libKTRV31C.so");
    window->Brokers()->WorkCenter = harness.WorkCenter();
    EXPECT_TRUE(window->OpenModule(
        VarArrayOf({WindowHarness::User(), WindowHarness::Company(), WindowHarness::Company(), 0, VarArrayOf({})})));
    if (show)
        WindowHarness::Show(window.get());
    return window;
}

} // namespace qrv::test
