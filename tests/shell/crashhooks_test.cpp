/*
 * Tests the crash hooks that send uncaught errors and toolkit error log lines to the crash
 * reporter. Each test pairs two BinaryMessengers: the module side becomes the client binding's
 * messenger, and a handler on the native side records each call with its error, stack and fatal
 * flag. A test installs the hooks it needs, triggers errors from guarded signal handlers, spawned
 * coroutines or log categories, and then waits on the event loop for records to arrive. TearDown
 * undoes the hooks, recorder, handler and binding before the messengers are destroyed.
 */
#include "apptestsupport.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <client/core/clientbinding.h>
#include <client/crashreporter/crashreporterclient.h>
#include <engine/binarymessenger.h>
#include <engine/methodchannel.h>
#include <gtest/gtest.h>
#include <memory>
#include <shell/crashhooks.h>
#include <shell/errorboundary.h>
#include <stdexcept>
#include <widgets/connectguarded.h>

using qv::client::ClientBinding;
using qv::client::CrashReporterClient;
using qv::engine::BinaryMessenger;
using qv::engine::MethodCall;
using qv::engine::MethodChannel;
using qv::engine::MethodResponder;

namespace {

// One call as the native side received it. Only these arguments are read, so a test sees the
// method name, message, stack and severity exactly as sent.
struct Record
{
    QString method;
    QString error;
    QString stack;
    bool fatal;
};

// The hooks run with their own recorder, which hands every error to the crash reporter: the
// native side of the channel records what arrives, so that the severity is seen as sent.
class CrashHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureAppTestApplication();
        // The pair is two connected ends: whatever the module side sends arrives at the handler
        // set on the native side.
        auto [native, module] = BinaryMessenger::createPair();
        m_native = std::move(native);
        m_module = std::move(module);
        // CrashReporterClient sends through this binding, so from here on its calls reach the
        // recording handler below.
        ClientBinding::setMessenger(m_module.get());
        MethodChannel(m_native.get(), CrashReporterClient::channelName())
            .setMethodCallHandler([this](const MethodCall &call, const MethodResponder &r) {
                const qv::ValueMap arguments = call.arguments.toMap();
                records.append({call.method, arguments.value(QStringLiteral("error")).toString(),
                                arguments.value(QStringLiteral("stackTrace")).toString(),
                                arguments.value(QStringLiteral("fatal")).toBool()});
                // Each call is answered with success so the sending side is not left with a call
                // that never completes.
                r.success();
            });
    }
    // The hooks and recorder are global, so they are reset after each test to keep one test's
    // hooks from reporting in the next. The binding is cleared before the member messengers it
    // points to are destroyed.
    void TearDown() override
    {
        CrashHooks::uninstall();
        CrashHooks::setRecorder({});
        MethodChannel(m_native.get(), CrashReporterClient::channelName()).setMethodCallHandler({});
        ClientBinding::setMessenger(nullptr);
    }

    /// Waits until count records have arrived over the channel.
    bool arrived(qsizetype count)
    {
        // Polls for up to ten seconds, processing events 5 ms at a time. A missing record then
        // shows up as a false result that the test's ASSERT reports, instead of as a hang.
        QElapsedTimer timer;
        timer.start();
        while (records.size() < count && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return records.size() >= count;
    }

    QList<Record> records;
    std::unique_ptr<BinaryMessenger> m_native;
    std::unique_ptr<BinaryMessenger> m_module;
};

QCoro::Task<> failingOperation()
{
    // The zero-length sleep suspends the coroutine, so the throw happens on a later event after
    // spawn has returned. The error escapes asynchronously rather than inside the spawning call.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw std::runtime_error("the cache folder vanished");
}

// A screen whose own slot fails (without Q_OBJECT, so named by its Qt base class).
class FailingScreen : public QWidget
{
public:
    int refreshes = 0;
    void refresh()
    {
        ++refreshes;
        throw std::runtime_error("the rows are gone");
    }
};

// Qt emits pressed on mouse press and clicked on release, so the screen's error is recorded first
// and the lambda's second. Each stack begins with the sender's class name and the signal.
TEST_F(CrashHooksTest, AnErrorEscapingAConnectedHandlerIsRecordedAsFatalAndTheAppGoesOn)
{
    CrashHooks::installUncaughtErrorHandler();
    QPushButton button(QStringLiteral("Send"));
    int clicks = 0;
    connectGuarded(&button, &QPushButton::clicked, &button, [&clicks] {
        ++clicks;
        throw std::runtime_error("no recipients loaded");
    });
    FailingScreen screen;
    connectGuarded(&button, &QPushButton::pressed, &screen, &FailingScreen::refresh);
    button.show();

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_TRUE(arrived(2));
    EXPECT_EQ(records[0].method, QStringLiteral("recordError"));
    EXPECT_EQ(records[0].error, QStringLiteral("the rows are gone"));
    EXPECT_TRUE(records[0].stack.startsWith(QStringLiteral("QWidget pressed")))
        << records[0].stack.toStdString();
    EXPECT_EQ(records[1].error, QStringLiteral("no recipients loaded"));
    EXPECT_TRUE(records[1].stack.startsWith(QStringLiteral("QPushButton clicked")))
        << records[1].stack.toStdString();
    // Both errors are sent as fatal, yet the event loop keeps running; the lines below check that.
    EXPECT_TRUE(records[0].fatal && records[1].fatal);

    // The event loop still delivers: a timer fires and the next click is handled again.
    bool timerFired = false;
    QTimer::singleShot(0, &button, [&timerFired] { timerFired = true; });
    settleEvents();
    EXPECT_TRUE(timerFired);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(screen.refreshes, 2);
    // The second click adds one record for each of the two handlers, making four in all.
    EXPECT_TRUE(arrived(4));
}

// Without the hook, connectGuarded still catches each error, so both clicks run the handler.
// Nothing is sent to the reporter.
TEST_F(CrashHooksTest, BeforeTheHookIsInstalledAHandlersErrorIsLoggedAndTheAppGoesOn)
{
    QPushButton button(QStringLiteral("Send"));
    int clicks = 0;
    connectGuarded(&button, &QPushButton::clicked, &button, [&clicks] {
        ++clicks;
        throw std::runtime_error("too early");
    });
    // click() emits synchronously, so the counter is already final before the events are settled.
    button.click();
    button.click();
    EXPECT_EQ(clicks, 2);
    settleEvents();
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(CrashHooksTest, AnOperationStartedWithoutWaitingReportsItsError)
{
    CrashHooks::installUncaughtErrorHandler();
    // The spawned task runs unattended, so its error can only surface through the installed
    // uncaught-error handler.
    ErrorBoundary::spawn(failingOperation(), QStringLiteral("export"));
    ASSERT_TRUE(arrived(1));
    EXPECT_EQ(records[0].method, QStringLiteral("recordError"));
    EXPECT_EQ(records[0].error, QStringLiteral("the cache folder vanished"));
    EXPECT_TRUE(records[0].fatal);
}

TEST_F(CrashHooksTest, BeforeItsHookIsInstalledAnUncaughtErrorIsOnlyLogged)
{
    // reportUncaught is expected to return true even though no hook is installed yet.
    EXPECT_TRUE(CrashHooks::reportUncaught(std::make_exception_ptr(std::logic_error("too early")),
                                           QStringLiteral("main")));
    // Nothing is sent: a record would have arrived with the next events.
    settleEvents();
    EXPECT_TRUE(records.isEmpty());
}

// Only critical lines in a "qt." category count as toolkit errors. A toolkit warning and a
// critical line in the app's own category are both ignored.
TEST_F(CrashHooksTest, ToolkitErrorsAreRecordedButNotTheApplicationsOwnLogLines)
{
    CrashHooks::installToolkitErrorHandler();
    const QLoggingCategory toolkit("qt.widgets.painting");
    const QLoggingCategory own("quorvel.app.test");
    qCCritical(toolkit) << "QPainter::begin: Paint device returned engine == 0";
    qCWarning(toolkit) << "a warning is no error";
    qCCritical(own) << "an own critical line";
    ASSERT_TRUE(arrived(1));
    // Settling again after the first record gives any wrongly sent extra record time to arrive, so
    // the size check below can catch it.
    settleEvents();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].method, QStringLiteral("recordToolkitError"));
    EXPECT_TRUE(records[0].fatal);
    EXPECT_TRUE(records[0].error.contains(QStringLiteral("Paint device returned engine")));
}

// The recorder itself logs a toolkit critical line and then throws. With both handlers installed,
// either could report again and call the recorder once more. A count of one shows that neither
// re-enters while a report is running.
TEST_F(CrashHooksTest, AReportThatFailsOrReportsAgainNeverFeedsItself)
{
    CrashHooks::installToolkitErrorHandler();
    CrashHooks::installUncaughtErrorHandler();
    int calls = 0;
    CrashHooks::setRecorder([&calls](const QString &, const QString &, bool) {
        ++calls;
        const QLoggingCategory toolkit("qt.core");
        qCCritical(toolkit) << "raised while reporting";
        throw std::runtime_error("reporter down");
    });
    EXPECT_TRUE(CrashHooks::reportUncaught(std::make_exception_ptr(std::runtime_error("x")),
                                           QStringLiteral("timer")));
    EXPECT_EQ(calls, 1);
}

} // namespace
