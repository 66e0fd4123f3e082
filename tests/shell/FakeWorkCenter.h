#pragma once

#include "platform/automation/AutomationObject.h"

#include <memory>

namespace qrv::test {

// The shell's work-centre object as far as the controller uses it.
class FakeWorkCenter : public DispatchObject {
public:
    explicit FakeWorkCenter(Variant version = 8000);

    Variant version;
    int versionCalls = 0;
};

// A variant holding a work centre that reports `version` (or holds the given object).
Variant MakeWorkCenter(Variant version = 8000, std::shared_ptr<FakeWorkCenter>* keep = nullptr);

} // namespace qrv::test
