#include <QCoreApplication>
#include <QFile>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <http/httplistener.h>
#include <sys/resource.h>
#include <sys/socket.h>

using qv::http::HttpLimits;
using qv::http::HttpListener;
using qv::http::HttpRequest;
using qv::http::HttpResponse;
using qv::http::HttpStatus;

namespace {

struct Answer
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// The answers in a stream of bytes a client received, as far as they are complete.
QList<Answer> answersIn(const QByteArray &stream)
{
    QList<Answer> answers;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = stream.indexOf("\r\n\r\n", from);
        if (end < 0 || !stream.mid(from).startsWith("HTTP/1.1 "))
            return answers;
        Answer answer;
        answer.head = stream.mid(from, end - from);
        answer.status = answer.head.mid(9, 3).toInt();
        qsizetype length = 0;
        for (const QByteArray &line : answer.head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // An interim answer and the answer to HEAD have no body.
        if (answer.status == 100 || answer.head.contains("X-Head: yes"))
            length = 0;
        if (end + 4 + length > stream.size())
            return answers;
        answer.body = stream.mid(end + 4, length);
        answers.append(answer);
        from = end + 4 + length;
    }
}

// A client that writes raw bytes and collects everything the listener sends back.
class RawClient
{
public:
    explicit RawClient(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead,
                         [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // The system completes the connection even while the listener holds it back.
        EXPECT_TRUE(m_socket.waitForConnected(5000));
    }

    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // Ends the client's sending side only; it still reads.
    void halfClose()
    {
        m_socket.waitForBytesWritten(1000);
        ::shutdown(int(m_socket.socketDescriptor()), SHUT_WR);
    }
    bool waitForClose(int ms = 5000)
    {
        return QTest::qWaitFor(
            [this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
    bool waitForAnswers(qsizetype count, int ms = 5000)
    {
        return QTest::qWaitFor([&] { return answersIn(m_received).size() >= count; }, ms);
    }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QList<Answer> answers() const { return answersIn(m_received); }
    const QByteArray &received() const { return m_received; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

class HttpListenerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "http_tests";
        static char *argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }

    // Answers with the request's method, path and body; tells whether a body came as a file.
    void start(HttpLimits limits)
    {
        m_listener = std::make_unique<HttpListener>(limits);
        m_listener->setHandler([this](const HttpRequest &request) {
            ++m_handled;
            QByteArray body = request.body;
            if (!request.bodyFile.isEmpty()) {
                QFile file(request.bodyFile);
                body = file.open(QIODevice::ReadOnly) ? QByteArray("file:" + file.readAll())
                                                      : QByteArray("unreadable");
                m_uploads.append(request.bodyFile);
            }
            HttpResponse response(QByteArrayLiteral("text/plain"),
                                  request.method + ' ' + request.path.toUtf8() + ' ' + body);
            if (request.method == "HEAD")
                response.setHeader("X-Head", "yes");
            return response;
        });
        m_listener->setUploadRule(
            [](const HttpRequest &head) { return head.path == QLatin1String("/upload"); });
        ASSERT_NE(m_listener->listen(QHostAddress::LocalHost, 0), 0);
    }

    static HttpLimits smallLimits()
    {
        HttpLimits limits;
        limits.maxHeaderBytes = 1024;
        limits.maxHeaderCount = 20;
        limits.maxBodyBytes = 1024;
        limits.maxUploadBytes = 8192;
        return limits;
    }

    std::unique_ptr<HttpListener> m_listener;
    int m_handled = 0;
    QStringList m_uploads;
};

TEST_F(HttpListenerTest, MalformedOrOversizedRequestsGetAnErrorAndAClose)
{
    start(smallLimits());
    const QByteArray host = "Host: 127.0.0.1\r\n";
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
    } cases[] = {
        {"garbage", "\x16\x03\x01 not http\r\n\r\n", 400},
        {"two words", "GET /\r\n" + host + "\r\n", 400},
        {"target not a path", "GET http://x/ HTTP/1.1\r\n" + host + "\r\n", 400},
        {"no host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"two hosts", "GET / HTTP/1.1\r\n" + host + host + "\r\n", 400},
        {"folded header", "GET / HTTP/1.1\r\n" + host + "X-A: 1\r\n 2\r\n\r\n", 400},
        {"space before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", 400},
        {"control character", "GET / HTTP/1.1\r\n" + host + "X-A: a\x01z\r\n\r\n", 400},
        {"other version", "GET / HTTP/2.0\r\n" + host + "\r\n", 505},
        {"length and chunked",
         "POST / HTTP/1.1\r\n" + host +
             "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\nabc",
         400},
        {"length not a number", "POST / HTTP/1.1\r\n" + host + "Content-Length: 3a\r\n\r\n", 400},
        {"lengths differ",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"unknown coding", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: gzip\r\n\r\n", 501},
        {"chunk size not hex",
         "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"chunk longer than said",
         "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcXY", 400},
        {"head too large",
         "GET / HTTP/1.1\r\n" + host + "X-A: " + QByteArray(1100, 'a') + "\r\n\r\n", 431},
        {"head without end too large", "GET / HTTP/1.1\r\n" + QByteArray(1100, 'a'), 431},
        {"too many headers",
         "GET / HTTP/1.1\r\n" + host + QByteArray("X-A: 1\r\n").repeated(20) + "\r\n", 431},
        {"body too large", "POST / HTTP/1.1\r\n" + host + "Content-Length: 1025\r\n\r\n", 413},
        {"chunked body too large",
         "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n401\r\n", 413},
        {"chunks adding up too large",
         "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n200\r\n" +
             QByteArray(512, 'a') + "\r\n201\r\n",
         413},
        {"upload too large", "POST /upload HTTP/1.1\r\n" + host + "Content-Length: 8193\r\n\r\n",
         413},
        {"unknown expectation", "POST / HTTP/1.1\r\n" + host + "Expect: magic\r\n\r\n", 417},
    };
    int closed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(m_listener->port());
        client.send(c.request);
        const bool wasClosed = client.waitForClose();
        closed += wasClosed ? 1 : 0;
        const QList<Answer> answers = client.answers();
        ASSERT_EQ(answers.size(), 1) << client.received().toStdString();
        EXPECT_EQ(answers[0].status, c.status);
        EXPECT_TRUE(answers[0].head.contains("Connection: close"));
    }
    const int tried = int(std::size(cases));
    EXPECT_EQ(closed, tried);
    EXPECT_EQ(m_listener->counts().refused, tried);
    EXPECT_EQ(m_listener->counts().answered, 0);
    EXPECT_EQ(m_handled, 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_listener->counts().open == 0; }, 5000));
}

TEST_F(HttpListenerTest, KeepsConnectionsOpenUntilAskedToClose)
{
    start(smallLimits());
    RawClient client(m_listener->port());
    // Two requests in one write, the second with a body split from its head.
    client.send("GET /a%20b?x=1 HTTP/1.1\r\nHost: h\r\n\r\n"
                "POST /b HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhel");
    client.send("lo");
    ASSERT_TRUE(client.waitForAnswers(2));
    QList<Answer> answers = client.answers();
    EXPECT_EQ(answers[0].body, "GET /a b ");
    EXPECT_EQ(answers[1].body, "POST /b hello");
    EXPECT_FALSE(answers[1].head.contains("Connection: close"));
    EXPECT_TRUE(client.isOpen());

    client.send("HEAD /c HTTP/1.1\r\nHost: h\r\n\r\n"
                "GET /d HTTP/1.1\r\nHost: h\r\nConnection: keep-alive, close\r\n\r\n"
                "GET /never HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(client.waitForClose());
    answers = client.answers();
    ASSERT_EQ(answers.size(), 4) << client.received().toStdString();
    EXPECT_TRUE(answers[2].body.isEmpty());
    EXPECT_TRUE(answers[2].head.contains("Content-Length: 8"));
    EXPECT_EQ(answers[3].body, "GET /d ");
    EXPECT_TRUE(answers[3].head.contains("Connection: close"));

    // HTTP/1.0 closes after each answer.
    RawClient old(m_listener->port());
    old.send("GET /e HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(old.waitForClose());
    ASSERT_EQ(old.answers().size(), 1);
    EXPECT_EQ(old.answers()[0].body, "GET /e ");
    EXPECT_EQ(m_handled, 5);
}

TEST_F(HttpListenerTest, AClientThatHalfClosesGetsItsAnswer)
{
    start(smallLimits());
    RawClient complete(m_listener->port());
    complete.send("POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nok");
    complete.halfClose();
    ASSERT_TRUE(complete.waitForClose());
    ASSERT_EQ(complete.answers().size(), 1);
    EXPECT_EQ(complete.answers()[0].body, "POST /p ok");

    // Half a request and then the end of it: nothing to answer, the connection goes.
    RawClient partial(m_listener->port());
    partial.send("POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 9\r\n\r\nok");
    partial.halfClose();
    ASSERT_TRUE(partial.waitForClose());
    EXPECT_TRUE(partial.answers().isEmpty());
    EXPECT_EQ(m_handled, 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_listener->counts().open == 0; }, 5000));
}

TEST_F(HttpListenerTest, ReadsChunkedBodiesAndAnswersExpectContinue)
{
    start(smallLimits());
    RawClient client(m_listener->port());
    client.send("POST /c HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
                "3;name=value\r\nabc\r\n2\r\nde\r\n0\r\nX-Trailer: t\r\n\r\n");
    ASSERT_TRUE(client.waitForAnswers(1));
    EXPECT_EQ(client.answers()[0].body, "POST /c abcde");

    client.send("POST /e HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    ASSERT_TRUE(client.waitForAnswers(2));
    EXPECT_EQ(client.answers()[1].status, 100);
    client.send("body");
    ASSERT_TRUE(client.waitForAnswers(3));
    EXPECT_EQ(client.answers()[2].body, "POST /e body");
}

TEST_F(HttpListenerTest, UploadsStreamToAFileWithALimitOfTheirOwn)
{
    start(smallLimits());
    const QByteArray upload(6000, 'u');
    RawClient client(m_listener->port());
    client.send("POST /upload HTTP/1.1\r\nHost: h\r\nContent-Length: 6000\r\n\r\n" + upload);
    ASSERT_TRUE(client.waitForAnswers(1));
    EXPECT_EQ(client.answers()[0].body, "POST /upload file:" + upload);
    ASSERT_EQ(m_uploads.size(), 1);
    EXPECT_FALSE(QFile::exists(m_uploads[0]));

    // The same body anywhere else is over the limit of bodies held in memory.
    client.send("POST /other HTTP/1.1\r\nHost: h\r\nContent-Length: 6000\r\n\r\n" + upload);
    ASSERT_TRUE(client.waitForClose());
    ASSERT_EQ(client.answers().size(), 2);
    EXPECT_EQ(client.answers()[1].status, 413);
    EXPECT_EQ(m_handled, 1);
}

TEST_F(HttpListenerTest, IdleOrStalledConnectionsCloseAfterTheIdleTime)
{
    HttpLimits limits = smallLimits();
    limits.idleTimeout = std::chrono::milliseconds(100);
    start(limits);
    RawClient silent(m_listener->port());
    RawClient stalled(m_listener->port());
    stalled.send("GET / HTTP/1.1\r\nHost:");
    RawClient answered(m_listener->port());
    answered.send("GET /a HTTP/1.1\r\nHost: h\r\n\r\n");

    ASSERT_TRUE(silent.waitForClose());
    EXPECT_TRUE(silent.received().isEmpty());
    ASSERT_TRUE(stalled.waitForClose());
    ASSERT_EQ(stalled.answers().size(), 1);
    EXPECT_EQ(stalled.answers()[0].status, 408);
    ASSERT_TRUE(answered.waitForClose());
    ASSERT_EQ(answered.answers().size(), 1);
    EXPECT_EQ(answered.answers()[0].status, 200);
    EXPECT_EQ(m_listener->counts().timedOut, 3);
    EXPECT_EQ(m_listener->counts().answered, 1);
}

TEST_F(HttpListenerTest, ConnectionsBeyondTheCapWaitForAFreeOne)
{
    HttpLimits limits = smallLimits();
    limits.idleTimeout = std::chrono::milliseconds(150);
    limits.maxConnections = 4;
    start(limits);
    // Twelve clients each stall half-way through a request: never more than four are held,
    // and every one is answered in turn as the idle time frees the places.
    constexpr int tried = 12;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < tried; ++i) {
        clients.push_back(std::make_unique<RawClient>(m_listener->port()));
        clients.back()->send("GET / HTTP/1.1\r\n");
    }
    int timedOut = 0;
    for (const auto &client : clients) {
        ASSERT_TRUE(client->waitForClose(10'000));
        timedOut += client->answers().size() == 1 && client->answers()[0].status == 408 ? 1 : 0;
    }
    EXPECT_EQ(timedOut, tried);
    EXPECT_EQ(m_listener->counts().accepted, tried);
    EXPECT_EQ(m_listener->counts().peakOpen, 4);

    // And the listener still serves.
    RawClient later(m_listener->port());
    later.send("GET /later HTTP/1.1\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(later.waitForAnswers(1));
    EXPECT_EQ(later.answers()[0].body, "GET /later ");
}

TEST(HttpListenerLimits, DefaultCapStaysWellBelowTheDescriptorLimit)
{
    const int cap = HttpListener::defaultMaxConnections();
    EXPECT_GE(cap, 8);
    EXPECT_LE(cap, 256);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= 64) {
        EXPECT_LE(rlim_t(cap) * 4, limit.rlim_cur);
    }
}

} // namespace
