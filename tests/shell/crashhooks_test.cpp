#include "apptestsupport.h"

#include <QCoroTimer>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <shell/crashhooks.h>
#include <shell/errorboundary.h>
#include <stdexcept>

namespace {

struct Record
{
    QString error;
    QString stack;
    bool toolkit;
};

class CrashHooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureAppTestApplication();
        CrashHooks::setRecorder([this](const QString &error, const QString &stack, bool toolkit) {
            records.append({error, stack, toolkit});
        });
    }
    void TearDown() override
    {
        CrashHooks::uninstall();
        CrashHooks::setRecorder({});
    }
    QList<Record> records;
};

QCoro::Task<> failingOperation()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw std::runtime_error("the cache folder vanished");
}

TEST_F(CrashHooksTest, AnErrorEscapingAClickHandlerIsRecordedAsFatalAndTheAppGoesOn)
{
    CrashHooks::installUncaughtErrorHandler();
    QPushButton button(QStringLiteral("Send"));
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, &button,
                     ErrorBoundary::guard(QStringLiteral("send button"), [&clicks] {
                         ++clicks;
                         throw std::runtime_error("no recipients loaded");
                     }));
    button.show();

    QTest::mouseClick(&button, Qt::LeftButton);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].error, QStringLiteral("no recipients loaded"));
    EXPECT_FALSE(records[0].toolkit);
    EXPECT_TRUE(records[0].stack.startsWith(QStringLiteral("send button")));

    // The event loop still delivers: a timer fires and the next click is handled again.
    bool timerFired = false;
    QTimer::singleShot(0, &button, [&timerFired] { timerFired = true; });
    settleEvents();
    EXPECT_TRUE(timerFired);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(records.size(), 2);
}

TEST_F(CrashHooksTest, AnOperationStartedWithoutWaitingReportsItsError)
{
    CrashHooks::installUncaughtErrorHandler();
    ErrorBoundary::spawn(failingOperation(), QStringLiteral("export"));
    for (int i = 0; i < 20 && records.isEmpty(); ++i)
        settleEvents();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].error, QStringLiteral("the cache folder vanished"));
}

TEST_F(CrashHooksTest, BeforeItsHookIsInstalledAnUncaughtErrorIsOnlyLogged)
{
    EXPECT_TRUE(CrashHooks::reportUncaught(std::make_exception_ptr(std::logic_error("too early")),
                                           QStringLiteral("main")));
    EXPECT_TRUE(records.isEmpty());
}

TEST_F(CrashHooksTest, ToolkitErrorsAreRecordedButNotTheApplicationsOwnLogLines)
{
    CrashHooks::installToolkitErrorHandler();
    const QLoggingCategory toolkit("qt.widgets.painting");
    const QLoggingCategory own("quorvel.app.test");
    qCCritical(toolkit) << "QPainter::begin: Paint device returned engine == 0";
    qCWarning(toolkit) << "a warning is no error";
    qCCritical(own) << "an own critical line";
    ASSERT_EQ(records.size(), 1);
    EXPECT_TRUE(records[0].toolkit);
    EXPECT_TRUE(records[0].error.contains(QStringLiteral("Paint device returned engine")));
}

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
