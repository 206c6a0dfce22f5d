// The payment stand-in of a shared deployment: a separate process that keeps its records on the
// server as the payment service and hears of new accounts from it.
#include "servertestsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <backend/database/abstractdocumentstore.h>
#include <backendtestenvironment.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using qv::ValueMap;
using qv::test::BackendTestEnvironment;
using qv::test::FrameClient;
using qv::test::TestServer;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

/// quorvel-emulators pointed at the test server with the given credential.
class StandIns
{
public:
    StandIns(const TestServer &server, const QByteArray &credential)
    {
        const QDir folder(server.folder());
        writeFile(folder.filePath(u"service.credential"_s), credential);
        writeFile(folder.filePath(u"accounts.key"_s), "accounts-key-for-tests");
        writeFile(folder.filePath(u"conversion.json"_s), R"({"cloudconvert_api_key": "k"})");
        m_process.setProgram(QStringLiteral(QV_STANDINS_PROGRAM));
        m_process.setArguments({u"--server"_s, server.url().toString(), u"--server-ca-file"_s,
                                server.caFile(), u"--service-credential-file"_s,
                                folder.filePath(u"service.credential"_s), u"--accounts-key-file"_s,
                                folder.filePath(u"accounts.key"_s), u"--conversion-key-file"_s,
                                folder.filePath(u"conversion.json"_s), u"--customer-delay-ms"_s,
                                u"0"_s});
        m_process.start();
    }
    ~StandIns()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    /// The address it prints for name, once it is serving; empty when it ends first.
    QUrl printed(const QString &name)
    {
        BackendTestEnvironment::spinUntil(
            [&] {
                m_output += m_process.readAllStandardOutput();
                return m_output.contains("conversionServiceUrl") ||
                       m_process.state() == QProcess::NotRunning;
            },
            15000);
        for (const QByteArray &line : m_output.split('\n'))
            if (line.startsWith(QByteArray(name.toUtf8() + ' ')))
                return QUrl(QString::fromUtf8(line.mid(name.size() + 1)));
        return {};
    }
    /// Its exit code and what it wrote to stderr, once it ended.
    std::pair<int, QString> ending()
    {
        BackendTestEnvironment::spinUntil([&] { return m_process.state() == QProcess::NotRunning; },
                                          15000);
        return {m_process.exitCode(), QString::fromUtf8(m_process.readAllStandardError())};
    }

private:
    QProcess m_process;
    QByteArray m_output;
};

TEST(PaymentService, TheStandInKeepsItsRecordsOnTheServerAndHearsOfNewAccounts)
{
    TestServer server;
    StandIns standIns(server, server.serviceCredential().toUtf8());
    const QUrl trigger = standIns.printed(u"accountTrigger"_s);
    ASSERT_TRUE(trigger.isValid() && !trigger.isEmpty());

    // The plans it seeded through the server are what the sign-up screen lists.
    FrameClient anonymous(server);
    const auto products = anonymous.call(u"quorvel/database"_s, u"query"_s,
                                         ValueMap{{u"collection"_s, u"products"_s}});
    ASSERT_EQ(products.type, qv::backend::Frame::Type::Reply);
    EXPECT_EQ(products.value.toMap().value(u"docs"_s).toList().size(), 3);

    server.setAccountsTrigger(trigger, "accounts-key-for-tests");
    FrameClient member(server);
    const QString uid = member.signUp(u"ann@example.test"_s);
    auto &documents = *server.backend().documents;
    ASSERT_TRUE(BackendTestEnvironment::spinUntil(
        [&] { return documents.get(u"customers/"_s + uid).exists; }, 15000));
    const ValueMap customer = documents.get(u"customers/"_s + uid).data;
    EXPECT_EQ(customer.value(u"email"_s).toString(), u"ann@example.test"_s);
    EXPECT_TRUE(customer.value(u"stripeId"_s).toString().startsWith(u"cus_"_s));
}

TEST(PaymentService, AWrongCredentialWritesNothingAndEndsTheStandIn)
{
    TestServer server;
    StandIns standIns(server, "not-the-credential");
    const auto [code, error] = standIns.ending();
    EXPECT_NE(code, 0);
    EXPECT_TRUE(error.contains(u"Cannot seed the plans"_s)) << error.toStdString();
    EXPECT_FALSE(error.contains(u"not-the-credential"_s));
    EXPECT_TRUE(
        server.backend().documents->query(qv::backend::DocumentQuery(u"products"_s)).isEmpty());
}

} // namespace
