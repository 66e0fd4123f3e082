/*
 * A dispatch object whose DependencyVersion method takes no arguments, counts each call in
 * versionCalls and returns the stored version; MakeWorkCenter wraps it in a Variant and can also
 * hand it back through keep.
 */
#include "tests/shell/FakeWorkCenter.h"

namespace qrv::test {

FakeWorkCenter::FakeWorkCenter(Variant v) : version(std::move(v))
{
    DefineMethod(QStringLiteral("DependencyVersion"), [this](QVariantList& args) {
        RequireArgs(args, 0, 0);
        ++versionCalls;
        return version;
    });
}

Variant MakeWorkCenter(Variant version, std::shared_ptr<FakeWorkCenter>* keep)
{
    auto center = std::make_shared<FakeWorkCenter>(std::move(version));
    if (keep)
        *keep = center;
    return VarFromDispatch(center);
}

} // namespace qrv::test
