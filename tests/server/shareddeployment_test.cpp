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
using Child = qv::test::ChildProcess;

namespace {

constexpr int timeoutMs = 60000;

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
    const QString database = qv::test::startedDatabase(cluster);
    ASSERT_FALSE(database.isEmpty());

    qv::test::ServerProcess server(database);
    ASSERT_TRUE(server.start()) << server.errors().toStdString();
    const QString url = server.url().toString();
    QTemporaryDir folder;
    const QDir root(folder.path());

    // Two computers: their own data folders, caches and deployment files, one document key.
    const QString key = QString::fromLatin1(randomBytes(32).toBase64());
    const auto computer = [&](const QString &name) {
        return std::make_unique<Child>(QStringLiteral(QV_E2E_CLIENT),
                                       QStringList{url, server.caFile(), key,
                                                   root.filePath(name + u"/data"_s),
                                                   root.filePath(name + u"/cache"_s)});
    };
    auto ann = computer(u"ann"_s);
    auto bob = computer(u"bob"_s);
    ASSERT_EQ(ann->take(u"ok ready"_s), u"ok ready"_s);
    ASSERT_EQ(bob->take(u"ok ready"_s), u"ok ready"_s);

    // Ann signs up and follows the link of her verification mail.
    ASSERT_FALSE(ann->run(u"signup ann@example.org secret1"_s).isEmpty());
    const auto mails = qv::backend::MailOutbox::atFolder(server.outboxFolder()).mails();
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
