/*
 * Implements the shared transport test fixtures. TransportProbe is a DispatchObject whose methods
 * add, echo, fail in chosen ways, wait for cancellation and count instances. ServerThread hosts an
 * ObjectServer on a QThread of its own, so the test thread can make blocking client calls. The
 * file also holds a table of sample Variants for codec round trips, the type-strict comparison
 * SameVariant, and the polling helper WaitUntil. The counters are atomics because probe methods
 * run on the server side while tests read them on the main thread.
 */
#include "tests/platform/transport/TransportFixtures.h"

#include "platform/session/SessionContext.h"

#include "platform/automation/Exceptions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <exception>
#include <limits>

namespace qrv::test {

// Counters shared by every probe and never reset here, so tests compare against a value read
// before acting.
std::atomic<int> TransportProbe::Live{0};
std::atomic<int> TransportProbe::Echoes{0};
std::atomic<int> TransportProbe::CancelsSeen{0};

// The constructor raises Live and the destructor lowers it, so Live is the number of probes alive
// in the process.
TransportProbe::TransportProbe()
{
    ++Live;
    DefineMethod(QStringLiteral("Add"), [](QVariantList& a) {
        RequireArgs(a, 2, 2);
        return Variant(a[0].toInt() + a[1].toInt());
    });
    // Swaps the two arguments in place and returns true, so a by-reference caller sees them
    // exchanged.
    DefineMethod(QStringLiteral("Swap"), [](QVariantList& a) {
        RequireArgs(a, 2, 2);
        a.swapItemsAt(0, 1);
        return Variant(true);
    });
    DefineMethod(QStringLiteral("Echo"), [](QVariantList& a) {
        RequireArgs(a, 1, 1);
        ++Echoes;
        return a[0];
    });
    // Replaces its by-reference argument with a value of another type, as a lookup answer does.
    DefineMethod(QStringLiteral("FillGrid"), [](QVariantList& a) {
        RequireArgs(a, 1, 1);
        // Stores text at (0, 0) and an integer at (1, 1), leaving the other cells as created.
        Variant grid = VarArrayCreate(1, 1);
        VarArrayPut(grid, QStringLiteral("a"), 0, 0);
        VarArrayPut(grid, 2, 1, 1);
        a[0] = grid;
        return VarEmpty();
    });
    // Runs like a long statement that stops when its session is cancelled, and reports that it was.
    DefineMethod(QStringLiteral("WaitForCancel"), [](QVariantList&) {
        const auto session = SessionContext::Current();
        // Polls every 10 ms for up to 3000 rounds, about 30 s; with no current session it ends at
        // once and reports false.
        for (int i = 0; i < 3000 && session && !session->IsCancelled(); ++i)
            QThread::msleep(10);
        if (session && session->IsCancelled())
            ++CancelsSeen;
        return Variant(session && session->IsCancelled());
    });
    // counter_ belongs to each probe, so a freshly created probe answers 1 to its first Next.
    DefineMethod(QStringLiteral("Next"), [this](QVariantList&) { return Variant(++counter_); });
    DefineMethod(QStringLiteral("ThreadId"), [](QVariantList&) {
        // The current thread's address as an integer, letting tests compare which thread ran a
        // call.
        return Variant(qlonglong(reinterpret_cast<quintptr>(QThread::currentThread())));
    });
    // The argument picks the exception type ("convert", "db", "std", else AutomationError), so
    // tests can check how each kind is carried back.
    DefineMethod(QStringLiteral("Fail"), [](QVariantList& a) -> Variant {
        RequireArgs(a, 1, 1);
        const QString kind = a[0].toString();
        if (kind == QLatin1String("convert"))
            throw ConvertError(QStringLiteral("'x' is not a valid integer"));
        if (kind == QLatin1String("db"))
            throw DBEngineError({{1205, QStringLiteral("deadlock")}});
        if (kind == QLatin1String("std"))
            throw std::runtime_error("plain failure");
        throw AutomationError(QStringLiteral("probe failed"));
    });
    // Returns a new probe, not this one.
    DefineMethod(QStringLiteral("Self"),
                 [](QVariantList&) { return VarFromDispatch(std::make_shared<TransportProbe>()); });
    DefineProperty(
        QStringLiteral("Name"), [this] { return Variant(name_); }, [this](const Variant& v) { name_ = v.toString(); });
}

TransportProbe::~TransportProbe()
{
    --Live;
}

ServerThread::ServerThread(transport::ServerOptions options)
{
    // context_ lives on thread_, so lambdas queued to it run there; the blocking connection makes
    // the constructor wait until the server listens, after which port_ is set.
    context_.moveToThread(&thread_);
    thread_.start();
    // Written on the server thread and captured by reference; the blocking call finishes before it
    // is read here.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        &context_,
        [&] {
            try {
                server_ = std::make_unique<transport::ObjectServer>(options);
                server_->Listen();
                port_ = server_->Port();
            } catch (...) {
                failure = std::current_exception();
                server_.reset();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) {
        // Stops the thread before rethrowing, because no destructor runs for an object whose
        // constructor throws, and a running QThread must not be destroyed.
        Stop();
        std::rethrow_exception(failure);
    }
}

ServerThread::~ServerThread()
{
    Stop();
}

// Destroys the server on its own thread and then ends that thread; the early return makes a second
// call, from the destructor after Stop, do nothing.
void ServerThread::Stop()
{
    if (!thread_.isRunning())
        return;
    QMetaObject::invokeMethod(
        &context_, [&] { server_.reset(); }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

int ServerThread::SessionCount() const
{
    // Returns 0 once Stop has reset server_.
    return server_ ? server_->SessionCount() : 0;
}

// An invalid expected means the value must come back unchanged; when set it gives the narrowed
// form, e.g. qlonglong(12) comes back as int 12 and 1.5f as double 1.5.
QList<SampleValue> SampleValues()
{
    // Sets three of the six cells, text, Null and a nested array, leaving the rest as constructed.
    VarArray2D grid(2, 3);
    grid.Set(0, 0, QStringLiteral("SKU-1"));
    grid.Set(0, 1, VarNull());
    grid.Set(1, 2, VarArrayOf({1, QByteArray("x")}));
    const QDate day(2024, 2, 29);
    const QTime time(13, 45, 7, 250);
    return {
        {"empty", VarEmpty(), {}},
        {"null", VarNull(), {}},
        {"true", true, {}},
        {"false", false, {}},
        {"zero", 0, {}},
        {"negative", -7, {}},
        {"int max", std::numeric_limits<int>::max(), {}},
        {"int min", std::numeric_limits<int>::min(), {}},
        {"int64 large", qlonglong(1) << 40, {}},
        {"int64 min", std::numeric_limits<qlonglong>::min(), {}},
        {"uint64 max", std::numeric_limits<qulonglong>::max(), {}},
        {"small int64 narrows", qlonglong(12), 12},
        {"double", 3.25, {}},
        {"negative double", -1e-300, {}},
        {"whole double stays double", 2.0, {}},
        {"float widens", 1.5f, 1.5},
        {"text", QStringLiteral("汉字 and ASCII"), {}},
        {"empty text", QString(), QString()},
        {"ansi bytes", QByteArray("\xba\xba\xd7\xd6\0end", 7), {}},
        {"empty bytes", QByteArray(), {}},
        {"date", day, {}},
        {"ancient date", QDate(-44, 3, 15), {}},
        {"invalid date", QDate(), {}},
        {"time", time, {}},
        {"local date time", QDateTime(day, time), {}},
        {"utc date time", QDateTime(day, time, Qt::UTC), {}},
        {"offset date time", QDateTime(day, time, Qt::OffsetFromUTC, 8 * 3600), {}},
        {"list", VarArrayOf({1, VarEmpty(), VarNull(), QStringLiteral("a"), VarArrayOf({2.5})}), {}},
        {"empty list", QVariantList(), {}},
        {"grid", Variant::fromValue(grid), {}},
        {"empty grid", VarArrayCreate(-1, -1), {}},
        {"grid without columns", Variant::fromValue(VarArray2D(3, 0)), {}},
    };
}

bool SameVariant(const Variant& a, const Variant& b)
{
    // Differing metatypes are unequal before any value check, so int 12 and qlonglong 12 differ,
    // as do a QString and a QByteArray.
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::QVariantList) {
        const QVariantList x = a.toList();
        const QVariantList y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!SameVariant(x[i], y[i]))
                return false;
        return true;
    }
    if (a.metaType() == QMetaType::fromType<VarArray2D>()) {
        const auto x = a.value<VarArray2D>();
        const auto y = b.value<VarArray2D>();
        // Compares both extents first, then each cell recursively.
        if (x.Count(1) != y.Count(1) || x.Count(2) != y.Count(2))
            return false;
        for (int i = 0; i < x.Count(1); ++i)
            for (int j = 0; j < x.Count(2); ++j)
                if (!SameVariant(x.At(i, j), y.At(i, j)))
                    return false;
        return true;
    }
    if (a.metaType().id() == QMetaType::QDateTime) {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        // QDateTime equality alone would treat the same instant in different zones as equal, so
        // the time spec and offset are compared as well.
        return x == y && x.timeSpec() == y.timeSpec() && x.offsetFromUtc() == y.offsetFromUtc();
    }
    // With the metatype already equal, two invalid Variants or two Nulls count as equal without
    // comparing payloads.
    if (!a.isValid() || VarIsNull(a))
        return true;
    return a == b;
}

bool WaitUntil(const std::function<bool()>& condition)
{
    // A safety net against a hang, not a timing expectation.
    QDeadlineTimer limit(10000);
    // Pumps the event loop for up to 5 ms and sleeps 2 ms between tries, so queued events on the
    // calling thread are delivered while it waits.
    while (!condition()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

} // namespace qrv::test
