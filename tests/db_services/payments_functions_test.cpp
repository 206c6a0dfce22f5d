/*
 * Tests the payment operations that post JSON to configured server addresses and, for checkout and
 * portal links, hand the returned page to a URL opener served over a method channel. Each test
 * gets a fresh messenger pair: the module end is bound as the client messenger, and the native end
 * carries a crash recorder and an OpenerRecorder. The settings point every operation at a scripted
 * local server. A test scripts the server's answer with answerWith, awaits an operation, and then
 * checks the recorded requests, the opener calls and the crash report lines, which reportLines
 * reads only after pending events have settled. The last test checks the charset-driven decoding
 * of answer bodies on its own, without the fixture.
 */
#include "payments_scriptedserver.h"
#include "payments_testloop.h"
#include "services_crashrecorder.h"

#include <QCoreApplication>
#include <client/core/clientbinding.h>
#include <db_services/payments/answertext.h>
#include <db_services/payments/paymenterror.h>
#include <db_services/payments/paymentfunctions.h>
#include <engine/binarymessenger.h>
#include <engine/methodchannel.h>
#include <functional>
#include <gtest/gtest.h>

using qv::client::ClientBinding;
using qv::engine::BinaryMessenger;
using qv::engine::MethodCall;
using qv::engine::MethodChannel;
using qv::engine::MethodResponder;

namespace {

// Turns expected bodies into UTF-8 bytes, so a non-ASCII argument such as é is compared as the
// bytes sent under the charset=utf-8 Content-Type checked below.
QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

/// Serves the URL opener's channel on the native side and records what it was asked.
class OpenerRecorder
{
public:
    // Installs a handler on the native end, so every opener call made through the module end lands
    // here and is answered from the public flags below.
    explicit OpenerRecorder(BinaryMessenger *native)
        : m_channel(native, QStringLiteral("quorvel/url_opener"))
    {
        m_channel.setMethodCallHandler([this](const MethodCall &call, const MethodResponder &r) {
            // A call without a "url" argument yields an empty string, so it is still recorded as
            // just the method and a space.
            const QString url = call.arguments.toMap().value(QStringLiteral("url")).toString();
            calls.append(call.method + QLatin1Char(' ') + url);
            // failing wins over both flags and makes every method answer with an error; otherwise
            // canLaunch answers canOpen, and every other method, such as launch, answers opened.
            if (failing)
                r.error(QStringLiteral("launch-failed"), QStringLiteral("no browser"));
            else if (call.method == QLatin1String("canLaunch"))
                r.success(canOpen);
            else
                r.success(opened);
        });
    }
    // Clears the handler so the channel holds no callback into a destroyed recorder; after a reset
    // nothing serves the channel, which is what the missing-opener test relies on.
    ~OpenerRecorder() { m_channel.setMethodCallHandler({}); }

    // canOpen is the reply to canLaunch, opened is the reply to any other method, and failing
    // turns every reply into an error.
    bool canOpen = true;
    bool opened = true;
    bool failing = false;
    // Calls are kept in arrival order and are only cleared by the tests themselves.
    QStringList calls;

private:
    MethodChannel m_channel;
};

class PaymentFunctionsTest : public ::testing::Test
{
protected:
    // gtest runs this once for the suite, before the first SetUp.
    static void SetUpTestSuite() { ensurePaymentsTestApplication(); }

    void SetUp() override
    {
        // createPair gives two connected ends: the module end becomes the client's messenger, and
        // the native end is where the recorder and the opener listen.
        auto [native, module] = BinaryMessenger::createPair();
        m_native = std::move(native);
        m_module = std::move(module);
        ClientBinding::setMessenger(m_module.get());
        m_recorder = std::make_unique<CrashRecorder>(m_native.get());
        m_opener = std::make_unique<OpenerRecorder>(m_native.get());

        // Each operation gets its own path on the scripted server, so the first test can tell the
        // requests apart by their target.
        m_settings.createSubscriptionUrl = m_server.url(QStringLiteral("/createSubscription"));
        m_settings.updateSubscriptionUrl = m_server.url(QStringLiteral("/updateSubscription"));
        m_settings.cancelSubscriptionUrl = m_server.url(QStringLiteral("/cancelSubscription"));
        m_settings.customerPortalUrl = m_server.url(QStringLiteral("/createPortalLink"));
        // These addresses are not contacted; they only appear in request bodies: success and
        // cancel in createSubscription, and the portal return address as successUrl in
        // updatePaymentInfo.
        m_settings.checkoutSuccessUrl = QUrl(QStringLiteral("https://makers.test/success.html"));
        m_settings.checkoutCancelUrl = QUrl(QStringLiteral("https://makers.test/cancel.html"));
        m_settings.portalReturnUrl = QUrl(QStringLiteral("https://provider.test/"));
        installSettings();
    }

    void TearDown() override
    {
        // The order matters: clear the environment, remove the native-side handlers, then unbind
        // the messenger. The messengers and the server themselves are destroyed afterwards, with
        // the fixture's members.
        PaymentFunctions::setEnvironment({});
        m_opener.reset();
        m_recorder.reset();
        ClientBinding::setMessenger(nullptr);
    }

    void installSettings()
    {
        // The lambda captures a copy, so a later change to m_settings has no effect until
        // installSettings is called again, as the connection test does.
        const PaymentFunctionSettings settings = m_settings;
        PaymentFunctions::setEnvironment({[settings] {
            return settings;
        }});
    }

    // Every request gets the same raw answer until the script is replaced; the request itself is
    // ignored.
    void answerWith(const QByteArray &raw)
    {
        m_server.setScript([raw](const ScriptedServer::Request &) { return raw; });
    }

    // Reports travel over the channel, so events are settled before the recorder's lines are read.
    QStringList reportLines()
    {
        settleEvents();
        return m_recorder->lines();
    }

    // Declared first, so it is destroyed after everything that could still reach it.
    ScriptedServer m_server;
    PaymentFunctionSettings m_settings;
    std::unique_ptr<BinaryMessenger> m_native;
    std::unique_ptr<BinaryMessenger> m_module;
    std::unique_ptr<CrashRecorder> m_recorder;
    std::unique_ptr<OpenerRecorder> m_opener;
};

using Call = std::function<QCoro::Task<bool>()>;

// name only labels failure messages; call starts a fresh task each time it is invoked.
struct Operation
{
    const char *name;
    Call call;
};

// The four operations, each with arguments that show escaping and member order.
QList<Operation> operations()
{
    // The quote in the customer id checks JSON escaping and the é checks UTF-8 encoding; the order
    // matches the expected list in the first test.
    return {
        {"createSubscription",
         [] {
             return PaymentFunctions::createSubscription(
                 QStringLiteral("cus_\"1\""), QStringLiteral("price_1"), QStringLiteral("fr"));
         }},
        {"updateSubscription",
         [] {
             return PaymentFunctions::updateSubscription(QStringLiteral("sub_1"),
                                                         QStringLiteral("price_\u00e9"));
         }},
        {"cancelSubscription",
         [] {
             return PaymentFunctions::cancelSubscription(QStringLiteral("sub_1"));
         }},
        {"updatePaymentInfo",
         [] {
             return PaymentFunctions::updatePaymentInfo(QStringLiteral("cus_1"));
         }},
    };
}

} // namespace

// The single scripted answer carries a page, so createSubscription and updatePaymentInfo can
// finish with true once the default opener reports it as opened.
TEST_F(PaymentFunctionsTest, EachCallPostsItsMembersInOrderOnAConnectionOfItsOwn)
{
    answerWith(ScriptedServer::jsonAnswer(200, R"({"result":{"url":"https://pay.test/c/1"}})"));
    // The bodies fix the member order, for example customerId, priceId, locale, successUrl,
    // cancelUrl, and show the quote sent as \".
    const QList<QPair<QByteArray, QByteArray>> expected = {
        {"/createSubscription",
         utf8(QStringLiteral(R"({"data":{"customerId":"cus_\"1\"","priceId":"price_1",)"
                             R"("locale":"fr","successUrl":"https://makers.test/success.html",)"
                             R"("cancelUrl":"https://makers.test/cancel.html"}})"))},
        {"/updateSubscription",
         utf8(QStringLiteral(R"({"data":{"subscriptionId":"sub_1","priceId":"price_)"
                             u"\u00e9"
                             R"("}})"))},
        {"/cancelSubscription", R"({"data":{"subscriptionId":"sub_1"}})"},
        {"/createPortalLink",
         R"({"data":{"customerId":"cus_1","successUrl":"https://provider.test/"}})"},
    };
    for (const Operation &operation : operations())
        EXPECT_TRUE(awaitTask(operation.call())) << operation.name;

    const QList<ScriptedServer::Request> &requests = m_server.requests();
    // ASSERT stops here if the count differs, before the loop indexes into both lists.
    ASSERT_EQ(requests.size(), expected.size());
    for (qsizetype i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(requests[i].method, "POST");
        EXPECT_EQ(requests[i].target, expected[i].first);
        EXPECT_EQ(requests[i].body, expected[i].second);
        EXPECT_EQ(requests[i].header("Content-Type"), "application/json; charset=utf-8");
        // Exactly one Content-Type header is sent; it is counted by its lowercase name.
        EXPECT_EQ(requests[i].headerNames().count("content-type"), 1);
        // The server numbers connections from 0, so four requests on connections 0 to 3 mean that
        // no connection was reused.
        EXPECT_EQ(requests[i].connection, i);
    }
    EXPECT_TRUE(reportLines().isEmpty());
}

// 201 and 204 are refused like 400 or 500: only 200 counts. A refusal neither asks the opener nor
// reports anything.
TEST_F(PaymentFunctionsTest, AnyStatusOtherThan200IsARefusalWithoutReport)
{
    for (const int status : {201, 204, 302, 400, 404, 500}) {
        answerWith(
            ScriptedServer::jsonAnswer(status, R"({"result":{"url":"https://pay.test/c/1"}})"));
        for (const Operation &operation : operations())
            EXPECT_FALSE(awaitTask(operation.call())) << operation.name << " " << status;
    }
    EXPECT_TRUE(m_opener->calls.isEmpty());
    EXPECT_TRUE(reportLines().isEmpty());
}

// A 200 with a text body that is not JSON still succeeds for these two, while the operations that
// need a page would fail on it.
TEST_F(PaymentFunctionsTest, UpdateAndCancelIgnoreTheBodyOfA200)
{
    answerWith(ScriptedServer::answer(200, "not json at all", {{"Content-Type", "text/plain"}}));
    EXPECT_TRUE(
        awaitTask(PaymentFunctions::updateSubscription(QStringLiteral("s"), QStringLiteral("p"))));
    EXPECT_TRUE(awaitTask(PaymentFunctions::cancelSubscription(QStringLiteral("s"))));
    EXPECT_TRUE(reportLines().isEmpty());
}

// Each page-opening operation asks canLaunch and then launch with the address as answered, query
// included; keep is called only for a page that did not open, so it stays empty here.
TEST_F(PaymentFunctionsTest, ThePageOfTheAnswerIsOpenedAfterAskingTheOpener)
{
    answerWith(ScriptedServer::jsonAnswer(200, R"({"result":{"url":"https://pay.test/c/1?x=1"}})"));
    QStringList unopened;
    const auto keep = [&unopened](const QUrl &page) {
        unopened.append(page.toString());
    };
    EXPECT_TRUE(awaitTask(PaymentFunctions::createSubscription(
        QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("en"), keep)));
    EXPECT_TRUE(awaitTask(PaymentFunctions::updatePaymentInfo(QStringLiteral("c"), keep)));
    const QStringList expected = {
        QStringLiteral("canLaunch https://pay.test/c/1?x=1"),
        QStringLiteral("launch https://pay.test/c/1?x=1"),
        QStringLiteral("canLaunch https://pay.test/c/1?x=1"),
        QStringLiteral("launch https://pay.test/c/1?x=1"),
    };
    EXPECT_EQ(m_opener->calls, expected);
    EXPECT_TRUE(unopened.isEmpty());
}

// If canLaunch says no, launch is never asked; if launch says no, both calls were made. Either way
// the result is false, and keep gets the address once per operation, giving two entries per case.
TEST_F(PaymentFunctionsTest, APageTheOpenerDoesNotOpenGivesFalseAndItsAddress)
{
    answerWith(ScriptedServer::jsonAnswer(200, R"({"result":{"url":"https://pay.test/c/1"}})"));
    const struct
    {
        const char *name;
        bool canOpen;
        bool opened;
        QStringList calls;
    } cases[] = {
        {"cannot be opened", false, true, {QStringLiteral("canLaunch https://pay.test/c/1")}},
        {"opening fails",
         true,
         false,
         {QStringLiteral("canLaunch https://pay.test/c/1"),
          QStringLiteral("launch https://pay.test/c/1")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_opener->canOpen = c.canOpen;
        m_opener->opened = c.opened;
        QStringList unopened;
        const auto keep = [&unopened](const QUrl &page) {
            unopened.append(page.toString());
        };
        // Cleared before each operation so that each comparison sees only that operation's calls.
        m_opener->calls.clear();
        EXPECT_FALSE(awaitTask(PaymentFunctions::createSubscription(
            QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("en"), keep)));
        EXPECT_EQ(m_opener->calls, c.calls);
        m_opener->calls.clear();
        EXPECT_FALSE(awaitTask(PaymentFunctions::updatePaymentInfo(QStringLiteral("c"), keep)));
        EXPECT_EQ(m_opener->calls, c.calls);
        EXPECT_EQ(unopened, QStringList(2, QStringLiteral("https://pay.test/c/1")));
    }
    EXPECT_TRUE(reportLines().isEmpty());
}

// A missing or null result or url is a plain false: no report and no opener call, unlike the
// malformed answers in the next test.
TEST_F(PaymentFunctionsTest, AnswersWithoutAPageGiveFalseWithoutReport)
{
    for (const QByteArray &body : {QByteArray(R"({"result":{}})"), QByteArray(R"({"result":null})"),
                                   QByteArray(R"({})"), QByteArray(R"({"result":{"url":null}})")}) {
        answerWith(ScriptedServer::jsonAnswer(200, body));
        EXPECT_FALSE(awaitTask(PaymentFunctions::createSubscription(
            QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("en"))))
            << body.constData();
        EXPECT_FALSE(awaitTask(PaymentFunctions::updatePaymentInfo(QStringLiteral("c"))))
            << body.constData();
    }
    EXPECT_TRUE(m_opener->calls.isEmpty());
    EXPECT_TRUE(reportLines().isEmpty());
}

// Each malformed body yields exactly one report per operation. The createSubscription line ends
// with ", StackTrace: at ..." while the updatePaymentInfo line ends with ", at ...", so the
// separator is chosen per operation.
TEST_F(PaymentFunctionsTest, MalformedAnswersAreReportedWithTheOperationsSeparator)
{
    const QList<QByteArray> bodies = {
        R"({"result":{"url":42}})",                   // a number as address
        R"({"result":"https://pay.test"})",           // result not an object
        R"(["https://pay.test"])",                    // top level not an object
        "<html>oops</html>",                          // not JSON
        R"({"result":{"url":"http://[::1"}})",        // malformed address
        R"({"result":{"url":"file:///etc/passwd"}})", // not a web page
    };
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        // Cleared for each body so that the size check counts only this body's two reports.
        m_recorder->clear();
        answerWith(ScriptedServer::jsonAnswer(200, body));
        EXPECT_FALSE(awaitTask(PaymentFunctions::createSubscription(
            QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("en"))));
        EXPECT_FALSE(awaitTask(PaymentFunctions::updatePaymentInfo(QStringLiteral("c"))));
        const QStringList lines = reportLines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("createSubscription failed with Error: ")));
        EXPECT_TRUE(
            lines[0].endsWith(QStringLiteral(", StackTrace: at DBServices::createSubscription")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("updatePaymentInfo failed with Error: ")));
        EXPECT_TRUE(lines[1].endsWith(QStringLiteral(", at DBServices::updatePaymentInfo")));
        EXPECT_TRUE(m_recorder->userIdentifiers().isEmpty());
        EXPECT_TRUE(m_recorder->customKeys().isEmpty());
    }
    EXPECT_TRUE(m_opener->calls.isEmpty());
}

// An error reply to canLaunch ends the operation with false and launch is never asked; with no
// handler at all the call still finishes with false.
TEST_F(PaymentFunctionsTest, AFailingOrMissingOpenerOpensNothing)
{
    answerWith(ScriptedServer::jsonAnswer(200, R"({"result":{"url":"https://pay.test/c/1"}})"));
    m_opener->failing = true;
    EXPECT_FALSE(awaitTask(PaymentFunctions::updatePaymentInfo(QStringLiteral("c"))));
    EXPECT_EQ(m_opener->calls, QStringList{QStringLiteral("canLaunch https://pay.test/c/1")});
    m_opener.reset(); // nobody serves the channel
    EXPECT_FALSE(awaitTask(PaymentFunctions::createSubscription(
        QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("en"))));
}

// With no Content-Type, the byte for é decodes as U+00E9 and reaches the opener percent-encoded as
// UTF-8, %C3%A9; with charset=UTF-8 the same byte fails to decode, which is reported once.
TEST_F(PaymentFunctionsTest, AnAnswerWithoutContentTypeIsReadAsLatin1)
{
    // "caf\xe9" is "café" in Latin-1 and malformed UTF-8.
    const QByteArray body = "{\"result\":{\"url\":\"https://pay.test/caf\xe9\"}}";
    answerWith(ScriptedServer::answer(200, body));
    EXPECT_TRUE(awaitTask(PaymentFunctions::updatePaymentInfo(QStringLiteral("c"))));
    ASSERT_EQ(m_opener->calls.size(), 2);
    EXPECT_EQ(m_opener->calls[1], QStringLiteral("launch https://pay.test/caf%C3%A9"));

    answerWith(
        ScriptedServer::answer(200, body, {{"Content-Type", "application/json; charset=UTF-8"}}));
    EXPECT_FALSE(awaitTask(PaymentFunctions::updatePaymentInfo(QStringLiteral("c"))));
    EXPECT_EQ(reportLines().size(), 1);
}

// Listening on port 0 picks a free port, and the probe closes it when the block ends, so the
// cancel address points at a port with nothing listening. The empty update address gives an
// operation with no address at all.
TEST_F(PaymentFunctionsTest, NoConnectionOrNoAddressIsReported)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    m_settings.cancelSubscriptionUrl =
        QUrl(QStringLiteral("http://127.0.0.1:%1/c").arg(closedPort));
    m_settings.updateSubscriptionUrl = QUrl();
    installSettings();
    EXPECT_FALSE(awaitTask(PaymentFunctions::cancelSubscription(QStringLiteral("s"))));
    EXPECT_FALSE(
        awaitTask(PaymentFunctions::updateSubscription(QStringLiteral("s"), QStringLiteral("p"))));
    const QStringList lines = reportLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("cancelSubscription failed with Error: ")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(", at DBServices::cancelSubscription")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("updateSubscription failed with Error: ")));
    // Neither failure reaches the scripted server, so it has recorded no requests.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// The charset parameter is matched case-insensitively and may be quoted. No charset and an unknown
// charset both decode as Latin-1, so the two UTF-8 bytes of é become Ã©. Bytes that are invalid in
// the named charset, including a cut-short sequence, throw PaymentError.
TEST(AnswerText, DecodesByTheCharsetOfTheContentType)
{
    struct Case
    {
        QByteArray contentType;
        QByteArray body;
        std::optional<QString> text; // nothing: a failure
    };
    const QByteArray eAcuteUtf8 = "\xc3\xa9";
    const QList<Case> cases = {
        {"", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"application/json", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"application/json; charset=utf-8", "caf" + eAcuteUtf8, QStringLiteral("caf\u00e9")},
        {"application/json;CHARSET=\"UTF-8\"", "caf" + eAcuteUtf8, QStringLiteral("caf\u00e9")},
        {"application/json; charset=utf-8", "caf\xe9", std::nullopt},
        {"application/json; charset=utf-8", "caf\xc3", std::nullopt}, // cut short
        {"text/plain; charset=iso-8859-1", "caf\xe9", QStringLiteral("caf\u00e9")},
        {"text/plain; charset=us-ascii", "cafe", QStringLiteral("cafe")},
        {"text/plain; charset=us-ascii", "caf\xe9", std::nullopt},
        {"text/plain; charset=x-unknown", "caf" + eAcuteUtf8, QStringLiteral("caf\u00c3\u00a9")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.contentType.toStdString() + " / " + c.body.toHex().toStdString());
        if (c.text) {
            EXPECT_EQ(AnswerText::decode(c.contentType, c.body), *c.text);
        } else {
            EXPECT_THROW(AnswerText::decode(c.contentType, c.body), PaymentError);
        }
    }
}
