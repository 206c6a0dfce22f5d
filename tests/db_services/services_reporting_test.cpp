/*
 * Checks that FailureReport and CrashReporter calls travel through the messenger that
 * ClientBinding holds and reach a handler on the native end, where CrashRecorder writes each call
 * as a "method(arg|arg)" line. The fixture builds a fresh connected messenger pair for every test
 * and hands the module end to ClientBinding. The first two tests pin the order of calls one report
 * makes and the text of its log line. The third pins how error records carry their severity. The
 * last one shows that calls with no receiver, or a refusing one, are dropped without reaching the
 * caller.
 */
#include "services_crashrecorder.h"

#include <QCoreApplication>
#include <client/core/clientbinding.h>
#include <db_services/reporting/crashreporter.h>
#include <db_services/reporting/failurereport.h>
#include <engine/methodchannel.h>
#include <gtest/gtest.h>

using qv::client::ClientBinding;
using qv::engine::BinaryMessenger;

namespace {

class Reporting : public ::testing::Test
{
protected:
    // argc and argv are static because QCoreApplication keeps them for its whole life; the
    // instance check keeps one application per process when another suite has already made it.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "db_services_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            static QCoreApplication app(argc, argv);
    }

    void SetUp() override
    {
        // The two ends are connected: handlers such as CrashRecorder listen on the native end,
        // while client code sends through the module end.
        auto [native, module] = BinaryMessenger::createPair();
        m_native = std::move(native);
        m_module = std::move(module);
        ClientBinding::setMessenger(m_module.get());
    }

    // Members are destroyed only after TearDown, so this clears ClientBinding before m_module goes
    // and leaves no pointer to a dead messenger.
    void TearDown() override { ClientBinding::setMessenger(nullptr); }

    std::unique_ptr<BinaryMessenger> m_native;
    std::unique_ptr<BinaryMessenger> m_module;
};

} // namespace

// Whatever order the calls take in the builder, the identifier comes first, then the keys in the
// order they were added, and last the single log line "<operation> failed with Error: <message>,
// <trace>".
TEST_F(Reporting, FailureReportSetsIdentifierAndKeysBeforeItsOneLine)
{
    CrashRecorder recorder(m_native.get());
    FailureReport report(QStringLiteral("deleteVersion"), QStringLiteral("at DBServices::x"));
    report.setUserIdentifier(QStringLiteral("u1"))
        .addCustomKey(QStringLiteral("caseId"), QStringLiteral("c1"))
        .addCustomKey(QStringLiteral("versionId"), QStringLiteral("v1"));
    report.send(QStringLiteral("[database/not-found] gone"));
    // Settling before the transcript is read lets the delivered calls reach the recorder.
    recorder.settle();

    const QStringList expected = {
        QStringLiteral("setUserIdentifier(u1)"),
        QStringLiteral("setCustomKey(caseId|c1)"),
        QStringLiteral("setCustomKey(versionId|v1)"),
        QStringLiteral("log(deleteVersion failed with Error: [database/not-found] gone, "
                       "at DBServices::x)"),
    };
    EXPECT_EQ(recorder.transcript(), expected);
}

TEST_F(Reporting, ReportWithoutIdentifierOrKeysLogsOnly)
{
    CrashRecorder recorder(m_native.get());
    // An empty message still produces a log line; it leaves nothing between "Error: " and the
    // comma.
    FailureReport(QStringLiteral("quorvelGlobal read"), QStringLiteral("t")).send(QString());
    recorder.settle();
    EXPECT_EQ(recorder.transcript(),
              QStringList{QStringLiteral("log(quorvelGlobal read failed with Error: , t)")});
}

TEST_F(Reporting, ErrorRecordsCarryTheirTraceAndSeverity)
{
    CrashRecorder recorder(m_native.get());
    // The bool argument shows up in the transcript as 1 for true and 0 for false.
    CrashReporter::recordError(QStringLiteral("boom"), QStringLiteral("at start"), true);
    CrashReporter::recordError(QStringLiteral("soft"), QStringLiteral("at sign-up"), false);
    CrashReporter::recordToolkitError(QStringLiteral("layout"), QStringLiteral("build"), true);
    recorder.settle();

    const QStringList expected = {
        QStringLiteral("recordError(boom|at start|1)"),
        QStringLiteral("recordError(soft|at sign-up|0)"),
        QStringLiteral("recordToolkitError(layout|build|1)"),
    };
    EXPECT_EQ(recorder.transcript(), expected);
}

TEST_F(Reporting, CallsWithoutReceiverLeadNowhere)
{
    // No handler on the channel: the messenger answers nothing and the caller goes on.
    CrashReporter::setUserIdentifier(QStringLiteral("u"));
    CrashReporter::log(QStringLiteral("line"));
    QCoreApplication::processEvents();

    // No messenger at all.
    ClientBinding::setMessenger(nullptr);
    CrashReporter::setCustomKey(QStringLiteral("k"), QStringLiteral("v"));
    FailureReport(QStringLiteral("op"), QStringLiteral("t")).send(QStringLiteral("e"));

    // A receiver that refuses every call changes nothing for the caller either; it sees only
    // the call made while it listens, none of those that had no receiver.
    ClientBinding::setMessenger(m_module.get());
    // Counts how many calls reach a handler that answers every one with an error.
    int refused = 0;
    qv::engine::MethodChannel(m_native.get(), QStringLiteral("quorvel/crashreporter"))
        .setMethodCallHandler(
            [&refused](const qv::engine::MethodCall &, const qv::engine::MethodResponder &r) {
                ++refused;
                r.error(QStringLiteral("refused"), QStringLiteral("no"));
            });
    CrashReporter::log(QStringLiteral("refused line"));
    // Several rounds of event processing give any delivery still queued from the earlier
    // receiverless calls a chance to arrive, so a count of exactly 1 proves none of them was kept.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(refused, 1);

    // Nothing of the above is held back and delivered to a later receiver.
    CrashRecorder recorder(m_native.get());
    // Only this call can appear: nothing sent earlier is replayed to the recorder.
    CrashReporter::log(QStringLiteral("heard"));
    recorder.settle();
    EXPECT_EQ(recorder.transcript(), QStringList{QStringLiteral("log(heard)")});
}
