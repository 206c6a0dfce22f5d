// Two people at two computers exchange a case through one quorvel-server on a throwaway
// PostgreSQL: separate client processes with their own data folders, caches and deployment
// files, all the way from sign-up to the read receipt.
#include "servertestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <backend/auth/mailoutbox.h>
#include <backendtestenvironment.h>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/rand.h>
#include <postgrescluster.h>

using namespace Qt::StringLiterals;
using qv::test::BackendTestEnvironment;

namespace {

constexpr int timeoutMs = 60000;

/// A child process whose output is read line by line as it comes.
class Child
{
public:
    Child(const QString &program, const QStringList &arguments)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { collect(m_process.readAllStandardOutput(), m_lines, m_out); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                         [this] { collect(m_process.readAllStandardError(), m_errors, m_err); });
        m_process.start();
    }

    ~Child()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    /// The first line not taken yet that starts with prefix, waiting for it.
    QString take(const QString &prefix, bool fromErrors = false)
    {
        QStringList &lines = fromErrors ? m_errors : m_lines;
        QString found;
        BackendTestEnvironment::spinUntil(
            [&] {
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    if (lines[i].startsWith(prefix)) {
                        found = lines.takeAt(i);
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    }

    /// Runs one command and returns what follows "ok " in its answer (or the error line).
    QString run(const QString &command)
    {
        m_process.write((command + u'\n').toUtf8());
        QString answer;
        BackendTestEnvironment::spinUntil(
            [&] {
                for (qsizetype i = 0; i < m_lines.size(); ++i) {
                    if (m_lines[i].startsWith(u"ok "_s) || m_lines[i].startsWith(u"error "_s)) {
                        answer = m_lines.takeAt(i);
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        EXPECT_TRUE(answer.startsWith(u"ok "_s))
            << command.toStdString() << " -> " << answer.toStdString() << "\n"
            << m_errors.join(u'\n').toStdString();
        return answer.mid(3);
    }

private:
    static void collect(const QByteArray &bytes, QStringList &lines, QByteArray &pending)
    {
        pending += bytes;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QStringList m_lines;
    QStringList m_errors;
    QByteArray m_out;
    QByteArray m_err;
};

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), size);
    return bytes;
}

} // namespace

TEST(SharedDeployment, AMemberSendsACaseToAGuestAtAnotherComputer)
{
    BackendTestEnvironment::ensureApplication();
    qv::test::PostgresCluster cluster;
    ASSERT_TRUE(cluster.start()) << cluster.error().toStdString();
    const QString database = cluster.createDatabase();
    ASSERT_FALSE(database.isEmpty()) << cluster.error().toStdString();

    QTemporaryDir folder;
    const QDir root(folder.path());
    ASSERT_TRUE(qv::test::writeSelfSignedCertificate(folder.path()));
    const QJsonObject settings{
        {u"listen"_s, QJsonObject{{u"address"_s, u"127.0.0.1"_s}, {u"port"_s, 0}}},
        {u"tls"_s, QJsonObject{{u"certificate"_s, u"server.crt"_s}, {u"key"_s, u"server.key"_s}}},
        {u"database"_s, database},
        {u"mail"_s, QJsonObject{{u"outboxFolder"_s, u"outbox"_s}}},
    };
    ASSERT_TRUE(writeFile(root.filePath(u"server.json"_s), QJsonDocument(settings).toJson()));
    Child server(QStringLiteral(QV_SERVER_PROGRAM), {root.filePath(u"server.json"_s)});
    const QString started = server.take(u"quorvel.server: serving on port"_s, true);
    const QRegularExpressionMatch port = QRegularExpression(u"port (\\d+)"_s).match(started);
    ASSERT_TRUE(port.hasMatch()) << "the server did not start";
    const QString url = u"wss://127.0.0.1:"_s + port.captured(1);

    // Two computers: their own data folders, caches and deployment files, one document key.
    const QString key = QString::fromLatin1(randomBytes(32).toBase64());
    const auto computer = [&](const QString &name) {
        return std::make_unique<Child>(QStringLiteral(QV_E2E_CLIENT),
                                       QStringList{url, root.filePath(u"server.crt"_s), key,
                                                   root.filePath(name + u"/data"_s),
                                                   root.filePath(name + u"/cache"_s)});
    };
    auto ann = computer(u"ann"_s);
    auto bob = computer(u"bob"_s);
    ASSERT_EQ(ann->take(u"ok ready"_s), u"ok ready"_s);
    ASSERT_EQ(bob->take(u"ok ready"_s), u"ok ready"_s);

    // Ann signs up and follows the link of her verification mail.
    ASSERT_FALSE(ann->run(u"signup ann@example.org secret1"_s).isEmpty());
    const auto mails = qv::backend::MailOutbox::atFolder(root.filePath(u"outbox"_s)).mails();
    ASSERT_EQ(mails.size(), 1);
    const QRegularExpressionMatch link =
        QRegularExpression(u"(http\\S+oobCode=\\S+)"_s).match(mails.first().body);
    ASSERT_TRUE(link.hasMatch());
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> page(network.get(QNetworkRequest(QUrl(link.captured(1)))));
    ASSERT_TRUE(BackendTestEnvironment::spinUntil([&] { return page->isFinished(); }, timeoutMs));
    EXPECT_EQ(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(ann->run(u"reload"_s), u"verified"_s);

    // A case with two documents and a recipient who has no account yet.
    const QStringList created = ann->run(u"case Lease"_s).split(u' ');
    ASSERT_EQ(created.size(), 2);
    const QString caseId = created[0];
    const QString versionId = created[1];
    const QByteArray lease = randomBytes(300 * 1024);
    const QByteArray letter = "Dear Bob,\nthe rent is due in June.\n";
    ASSERT_TRUE(writeFile(root.filePath(u"picked/lease.pdf"_s), lease));
    ASSERT_TRUE(writeFile(root.filePath(u"picked/letter.txt"_s), letter));
    EXPECT_EQ(ann->run(u"attach %1 %2 %3 %4"_s.arg(caseId, versionId,
                                                   root.filePath(u"picked/lease.pdf"_s),
                                                   root.filePath(u"picked/letter.txt"_s))),
              u"2"_s);
    ASSERT_FALSE(
        ann->run(u"guest bob@example.org guest12 %1 %2"_s.arg(caseId, versionId)).isEmpty());

    // Bob signs in at his computer and watches his cases; Ann watches the read receipts.
    ASSERT_FALSE(bob->run(u"signin bob@example.org guest12"_s).isEmpty());
    bob->run(u"watchcases"_s);
    EXPECT_EQ(bob->take(u"event cases"_s), u"event cases"_s);
    ann->run(u"watchreceipts "_s + versionId);
    EXPECT_EQ(ann->take(u"event receipts"_s), u"event receipts read"_s);

    EXPECT_EQ(ann->run(u"send "_s + caseId), versionId);
    EXPECT_EQ(bob->take(u"event cases"_s), u"event cases "_s + caseId);
    EXPECT_EQ(ann->take(u"event receipts"_s), u"event receipts unread"_s);

    // Bob opens the documents: downloaded, decrypted and as Ann attached them.
    const QString opened = bob->run(u"open %1 %2"_s.arg(caseId, root.filePath(u"bob/opened"_s)));
    EXPECT_EQ(readFile(root.filePath(u"bob/opened/lease.pdf"_s)), lease) << opened.toStdString();
    EXPECT_EQ(readFile(root.filePath(u"bob/opened/letter.txt"_s)), letter);
    EXPECT_EQ(ann->take(u"event receipts"_s), u"event receipts read"_s);
}
