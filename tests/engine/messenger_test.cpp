/*
 * Exercises MethodChannel and EventChannel across the two connected ends of a BinaryMessenger
 * pair, which each test gets fresh. In these tests the native end installs the handlers and the
 * module end makes calls or listens. Replies and events arrive through the Qt event loop rather
 * than inside the call, so each test spins the loop with spinUntil until its captured
 * std::optional or counter is filled. drain is used instead where the test checks that nothing
 * more arrives.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <engine/eventchannel.h>
#include <engine/methodchannel.h>
#include <gtest/gtest.h>

using namespace qv::engine;
using qv::Value;
using qv::ValueList;

namespace {

class Messenger : public ::testing::Test
{
protected:
    // The QCoreApplication is a function-local static, so it is built once for the whole suite and
    // lives until process exit. argc and argv are static as well, because Qt requires them to stay
    // valid for the application's whole lifetime.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "messenger_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    void SetUp() override
    {
        // A new pair for each test means channels and handlers registered in one test can never
        // answer another test's calls.
        auto [native, module] = BinaryMessenger::createPair();
        m_native = std::move(native);
        m_module = std::move(module);
    }

    // Runs the event loop until done() holds or a generous bound passes.
    template<typename Pred>
    static bool spinUntil(Pred done)
    {
        QElapsedTimer timer;
        timer.start();
        // Each pass waits at most 10 ms for events, and the whole loop gives up after 5000 ms.
        // done() is evaluated once more on return, so a condition that became true on the last
        // pass still counts as success.
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    static void drain()
    {
        // Ten non-waiting passes only flush work that is already queued. That is enough to show
        // that a late reply or event is dropped rather than delivered.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    // The two ends of one messenger pair; resetting m_module in a test simulates a sender that
    // disappears while a reply is still pending.
    std::unique_ptr<BinaryMessenger> m_native;
    std::unique_ptr<BinaryMessenger> m_module;
};

// Chains two awaited calls. With the "add" handler below, the first call yields 1+2=3 and the
// second yields 3+10=13, which is the value the test checks.
QCoro::Task<MethodResult> callTwice(MethodChannel channel)
{
    // Arguments built before the awaits: GCC 12 miscompiles braced lists inside co_await.
    const Value firstArgs = ValueList{1, 2};
    const MethodResult first = co_await channel.call(QStringLiteral("add"), firstArgs);
    // first.value() assumes the first call succeeded; the second call's arguments depend on it.
    const Value secondArgs = ValueList{first.value(), Value(qint64(10))};
    co_return co_await channel.call(QStringLiteral("add"), secondArgs);
}

} // namespace

TEST_F(Messenger, MethodCallsReturnValuesAndErrors)
{
    MethodChannel server(m_native.get(), QStringLiteral("math"));
    // Dispatches on the method name: "add" sums its first two list arguments, "fail" answers with
    // an error, and any other name (such as "nope" below) answers notImplemented.
    server.setMethodCallHandler([](const MethodCall &call, const MethodResponder &r) {
        if (call.method == QLatin1String("add")) {
            const ValueList &args = call.arguments.toList();
            r.success(args[0].toInt() + args[1].toInt());
        } else if (call.method == QLatin1String("fail")) {
            // Code, message and details are each checked separately by the client below, so all
            // three must travel across intact.
            r.error(QStringLiteral("bad"), QStringLiteral("it failed"), 7);
        } else {
            r.notImplemented();
        }
    });
    MethodChannel client(m_module.get(), QStringLiteral("math"));

    std::optional<MethodResult> sum;
    // The coroutine runs with m_module as its context object, and its final result is stored in
    // sum; the loop must be spun because the two replies arrive as events.
    QCoro::connect(callTwice(client), m_module.get(), [&](MethodResult r) { sum = r; });
    ASSERT_TRUE(spinUntil([&] { return sum.has_value(); }));
    ASSERT_TRUE(sum->isSuccess());
    EXPECT_EQ(sum->value(), Value(qint64(13)));

    std::optional<MethodResult> failed;
    client.invokeMethod(QStringLiteral("fail"), {}, [&](const MethodResult &r) { failed = r; });
    ASSERT_TRUE(spinUntil([&] { return failed.has_value(); }));
    ASSERT_TRUE(failed->isError());
    EXPECT_EQ(failed->error().code, QStringLiteral("bad"));
    EXPECT_EQ(failed->error().message, QStringLiteral("it failed"));
    EXPECT_EQ(failed->error().details, Value(7));

    std::optional<MethodResult> unknown;
    client.invokeMethod(QStringLiteral("nope"), {}, [&](const MethodResult &r) { unknown = r; });
    ASSERT_TRUE(spinUntil([&] { return unknown.has_value(); }));
    EXPECT_TRUE(unknown->isNotImplemented());
}

// No handler is registered for "nobody" on the native end, yet the caller still receives a
// notImplemented reply, and never synchronously from inside invokeMethod.
TEST_F(Messenger, CallWithoutHandlerCompletesEmptyAndNeverReentrantly)
{
    MethodChannel client(m_module.get(), QStringLiteral("nobody"));
    bool answered = false;
    client.invokeMethod(QStringLiteral("x"), 1, [&](const MethodResult &r) {
        EXPECT_TRUE(r.isNotImplemented());
        answered = true;
    });
    EXPECT_FALSE(answered); // delivered through the event loop, not inside the call
    EXPECT_TRUE(spinUntil([&] { return answered; }));

    // A fire-and-forget call to nowhere, and a reply that outlives its sender, disturb nothing.
    client.invokeMethod(QStringLiteral("y"), {});
    // Both channels here are temporaries. The handler stays registered after its channel object is
    // destroyed, so "z" would get an answer. The reply callback fails the test if it ever runs:
    // m_module is reset before draining, so the answer arrives after its sender is gone and must
    // be dropped.
    MethodChannel(m_native.get(), QStringLiteral("late"))
        .setMethodCallHandler([](const MethodCall &, const MethodResponder &r) { r.success(1); });
    MethodChannel(m_module.get(), QStringLiteral("late"))
        .invokeMethod(QStringLiteral("z"), {}, [](const MethodResult &) { FAIL(); });
    m_module.reset();
    drain();
}

TEST_F(Messenger, HandlerThatDropsTheCallAnswersNotImplemented)
{
    // The handler neither succeeds nor errors; the test expects the responder, once dropped
    // unanswered, to produce a notImplemented reply.
    MethodChannel(m_native.get(), QStringLiteral("drop"))
        .setMethodCallHandler([](const MethodCall &, const MethodResponder &) {});
    std::optional<MethodResult> result;
    MethodChannel(m_module.get(), QStringLiteral("drop"))
        .invokeMethod(QStringLiteral("x"), {}, [&](const MethodResult &r) { result = r; });
    ASSERT_TRUE(spinUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(result->isNotImplemented());
}

TEST_F(Messenger, EventStreamDeliversValuesErrorsAndStopsOnCancel)
{
    // Captured from the listen handler so the test body can push events after the subscription is
    // set up.
    EventSink sink;
    int listens = 0;
    int cancels = 0;
    EventChannel(m_native.get(), QStringLiteral("ticks"))
        .setStreamHandler({[&](const Value &args, const EventSink &s) {
                               EXPECT_EQ(args, Value(QStringLiteral("go")));
                               ++listens;
                               sink = s;
                               s.success(1);
                               return std::optional<MethodError>();
                           },
                           [&](const Value &) {
                               ++cancels;
                           }});

    QList<Value> events;
    QStringList errors;
    // The end-of-stream callback is left empty because this stream is ended by cancel, not by the
    // sender.
    auto subscription =
        EventChannel(m_module.get(), QStringLiteral("ticks"))
            .listen(QStringLiteral("go"), {[&](const Value &v) { events.append(v); },
                                           [&](const MethodError &e) { errors.append(e.code); },
                                           {}});
    ASSERT_TRUE(spinUntil([&] { return events.size() == 1; }));
    // An error event does not end the stream: the following success(2) is still delivered, giving
    // events {1, 2} and errors {"oops"}.
    sink.error(QStringLiteral("oops"), QStringLiteral("went wrong"));
    sink.success(2);
    ASSERT_TRUE(spinUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (QList<Value>{1, 2}));
    EXPECT_EQ(errors, QStringList{QStringLiteral("oops")});

    // Cancelling runs the server's cancel handler exactly once and deactivates the sink. The later
    // success(3) is then dropped, which the drain and the size check of 2 confirm.
    subscription->cancel();
    ASSERT_TRUE(spinUntil([&] { return cancels == 1; }));
    EXPECT_FALSE(sink.isActive());
    sink.success(3);
    drain();
    EXPECT_EQ(events.size(), 2);
    // The single listen shows that cancelling does not re-subscribe.
    EXPECT_EQ(listens, 1);
}

TEST_F(Messenger, EventStreamEndsAndRefusalsReachTheListener)
{
    EventChannel(m_native.get(), QStringLiteral("short"))
        .setStreamHandler({[](const Value &, const EventSink &s) {
                               s.success(QStringLiteral("only"));
                               s.endOfStream();
                               return std::optional<MethodError>();
                           },
                           {}});
    EventChannel(m_native.get(), QStringLiteral("refuse"))
        .setStreamHandler({[](const Value &, const EventSink &) {
                               return std::optional<MethodError>(
                                   MethodError{QStringLiteral("denied"), QStringLiteral("no"), {}});
                           },
                           {}});

    bool done = false;
    int events = 0;
    auto a = EventChannel(m_module.get(), QStringLiteral("short"))
                 .listen({}, {[&](const Value &) { ++events; },
                              {},
                              [&] {
                                  done = true;
                              }});
    QString refusal;
    auto b = EventChannel(m_module.get(), QStringLiteral("refuse"))
                 .listen({}, {{}, [&](const MethodError &e) { refusal = e.code; }, {}});
    bool nobodyDone = false;
    // No stream handler exists for "nobody", yet the listener's done callback still fires.
    auto c = EventChannel(m_module.get(), QStringLiteral("nobody")).listen({}, {{}, {}, [&] {
                                                                                    nobodyDone =
                                                                                        true;
                                                                                }});

    // All three outcomes are awaited together because they arrive in no guaranteed order.
    ASSERT_TRUE(spinUntil([&] { return done && !refusal.isEmpty() && nobodyDone; }));
    EXPECT_EQ(events, 1);
    EXPECT_EQ(refusal, QStringLiteral("denied"));
    // Both the ended stream and the refused one report inactive afterwards; c is not checked.
    EXPECT_FALSE(a->isActive());
    EXPECT_FALSE(b->isActive());
}
