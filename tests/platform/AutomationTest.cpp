/*
 * Exercises late-bound automation: a test-only DispatchObject subclass registers named methods and
 * properties, VarFromDispatch wraps it in a Variant, and OleCall, OleGet and OleSet then drive it
 * by name. The tests check that name lookup ignores case and that a callee's writes to its
 * argument list reach the caller. They also check which failures raise AutomationError and which
 * raise VariantError. Finally, CreateOleObject must build a new instance on each call from a
 * ProgId registered only while a ScopedOleClass lives.
 */
#include "platform/automation/AutomationObject.h"
#include "platform/automation/Exceptions.h"
#include "platform/automation/OleClassRegistry.h"

#include <gtest/gtest.h>

using namespace qrv;

namespace {

// Keeps one running total shared by the Add method and the Total property, so calls through either
// name see the same state.
class Counter : public DispatchObject {
public:
    Counter()
    {
        DefineMethod(QStringLiteral("Add"), [this](QVariantList& args) {
            // Bounds of 1 and 1 demand exactly one argument; calling Add with an empty list raises
            // AutomationError, as ErrorsOfLateBinding checks.
            RequireArgs(args, 1, 1);
            total_ += args[0].toInt();
            return Variant(total_);
        });
        // Writes its answer into the second argument, as a by-reference callee does.
        DefineMethod(QStringLiteral("Fill"), [](QVariantList& args) {
            RequireArgs(args, 2, 2);
            args[1] = args[0].toString() + QStringLiteral("!");
            return Variant(true);
        });
        DefineProperty(
            QStringLiteral("Total"), [this] { return Variant(total_); },
            [this](const Variant& v) { total_ = v.toInt(); });
        // Version has a getter only, so OleSet on it raises AutomationError.
        DefineProperty(QStringLiteral("Version"), [] { return Variant(8000); });
    }

private:
    int total_ = 0;
};

} // namespace

TEST(Automation, LateBoundCallsIgnoreCase)
{
    const Variant obj = VarFromDispatch(std::make_shared<Counter>());
    ASSERT_TRUE(VarIsDispatch(obj));
    // Add returns the running total on the same object: 0 + 2 gives 2, then 2 + 3 gives 5.
    EXPECT_EQ(OleCall(obj, QStringLiteral("add"), {2}).toInt(), 2);
    EXPECT_EQ(OleCall(obj, QStringLiteral("ADD"), {3}).toInt(), 5);
    EXPECT_EQ(OleGet(obj, QStringLiteral("total")).toInt(), 5);
    // OleSet replaces the total with 40 rather than adding to it.
    OleSet(obj, QStringLiteral("TOTAL"), 40);
    EXPECT_EQ(OleCall(obj, QStringLiteral("Total")).toInt(), 40); // a property called as a method
    EXPECT_EQ(OleGet(obj, QStringLiteral("version")).toInt(), 8000);
}

TEST(Automation, CalleeChangesByReferenceArguments)
{
    const Variant obj = VarFromDispatch(std::make_shared<Counter>());
    // The second element starts empty and the list itself is passed, so Fill's assignment to
    // args[1] is visible here after the call.
    QVariantList args{QStringLiteral("abc"), Variant()};
    EXPECT_TRUE(OleCall(obj, QStringLiteral("Fill"), args).toBool());
    EXPECT_EQ(args[1].toString(), QStringLiteral("abc!"));
}

TEST(Automation, ErrorsOfLateBinding)
{
    const Variant obj = VarFromDispatch(std::make_shared<Counter>());
    try {
        OleCall(obj, QStringLiteral("Multiply"), {2});
        FAIL() << "an unknown name must raise";
    } catch (const AutomationError& e) {
        // An unknown name is reported under the class name EOleError with a message beginning
        // "Unknown name".
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Unknown name")));
        EXPECT_EQ(e.ClassName(), QStringLiteral("EOleError"));
    }
    EXPECT_THROW(OleCall(obj, QStringLiteral("Add"), {}), AutomationError);
    EXPECT_THROW(OleSet(obj, QStringLiteral("Version"), 1), AutomationError);
    // A Variant holding no dispatch object, whether a string or empty, fails with VariantError
    // before any name lookup.
    EXPECT_THROW(OleCall(Variant(QStringLiteral("not an object")), QStringLiteral("Add"), {1}), VariantError);
    EXPECT_THROW(OleCall(VarEmpty(), QStringLiteral("Add"), {1}), VariantError);
    // Wrapping a null pointer does not yield a dispatch Variant.
    EXPECT_FALSE(VarIsDispatch(VarFromDispatch(nullptr)));
}

TEST(Automation, CreateOleObjectByProgId)
{
    // An unregistered ProgId raises AutomationError; the second call repeats it to inspect the
    // exact message.
    EXPECT_THROW(CreateOleObject(QStringLiteral("Nobody.Class1")), AutomationError);
    try {
        CreateOleObject(QStringLiteral("Nobody.Class1"));
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid class string"));
    }
    {
        // The factory is registered for this block only; the check after the block shows the
        // registration is gone once the object is destroyed.
        ScopedOleClass registered(QStringLiteral("Test.Counter"), [] { return std::make_shared<Counter>(); });
        // ProgId lookup ignores case, so both spellings reach the same factory.
        const Variant a = CreateOleObject(QStringLiteral("test.counter"));
        const Variant b = CreateOleObject(QStringLiteral("TEST.COUNTER"));
        OleCall(a, QStringLiteral("Add"), {7});
        EXPECT_EQ(OleGet(a, QStringLiteral("Total")).toInt(), 7);
        EXPECT_EQ(OleGet(b, QStringLiteral("Total")).toInt(), 0); // each call a fresh object
    }
    EXPECT_FALSE(OleClassRegistry::IsRegistered(QStringLiteral("Test.Counter")));
}
