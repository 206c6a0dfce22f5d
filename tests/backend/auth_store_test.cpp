/*
 * Tests the local authentication backend directly: AuthStore's account rules and error codes, how
 * passwords and tokens are kept on disk, persistence of the signed-in account, handling of damaged
 * store files, MailOutbox's message format, and the outbox command-line tool run as a separate
 * process. Each AuthStore fixture opens a fresh store in its own temporary directory. Several
 * tests read the raw SQLite files, the main file plus -wal and -shm, to show that secrets never
 * appear there in readable form. Store results carry either a value or a failure with a code and
 * message, and the tests check them by truthiness and failure().
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <backend/auth/authstore.h>
#include <backend/auth/mailoutbox.h>
#include <backend/auth/passwordhasher.h>
#include <gtest/gtest.h>

using qv::backend::AuthStore;
using qv::backend::MailOutbox;
using qv::backend::PasswordHasher;

namespace {

// Returns an empty array when the file cannot be opened, so a missing -wal or -shm file simply
// adds nothing.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AuthStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        // If the store cannot be opened in the temporary directory, the test stops here with the
        // store's error text.
        m_store = AuthStore::open(m_temp.path(), &error);
        ASSERT_TRUE(m_store) << error.toStdString();
    }

    // Declared before m_store, so the store is destroyed before its directory is removed, because
    // members are destroyed in reverse order.
    QTemporaryDir m_temp;
    std::unique_ptr<AuthStore> m_store;
};

TEST_F(AuthStoreTest, AccountRulesAndErrorCodes)
{
    ASSERT_TRUE(
        m_store->createAccount(QStringLiteral("taken@example.com"), QStringLiteral("secret1")));
    const struct
    {
        const char *name;
        bool create;
        QString email;
        QString password;
        const char *code;
        const char *message;
    } cases[] = {
        {"address in use", true, QStringLiteral("taken@example.com"), QStringLiteral("another1"),
         "email-already-in-use", "The email address is already in use by another account."},
        {"in use, other case", true, QStringLiteral("Taken@Example.COM"),
         QStringLiteral("another1"), "email-already-in-use", nullptr},
        {"no at sign", true, QStringLiteral("taken.example.com"), QStringLiteral("another1"),
         "invalid-email", "The email address is badly formatted."},
        {"blank inside", true, QStringLiteral("a b@example.com"), QStringLiteral("another1"),
         "invalid-email", nullptr},
        {"empty address", true, QString(), QStringLiteral("another1"), "invalid-email", nullptr},
        {"five characters", true, QStringLiteral("new@example.com"), QStringLiteral("12345"),
         "weak-password", "Password should be at least 6 characters"},
        {"empty password", true, QStringLiteral("new@example.com"), QString(), "weak-password",
         nullptr},
        {"unknown user", false, QStringLiteral("nobody@example.com"), QStringLiteral("secret1"),
         "user-not-found",
         "There is no user record corresponding to this identifier. The user may have been "
         "deleted."},
        {"wrong password", false, QStringLiteral("taken@example.com"), QStringLiteral("secret2"),
         "wrong-password", "The password is invalid or the user does not have a password."},
        {"sign-in, bad address", false, QStringLiteral("@example.com"), QStringLiteral("x"),
         "invalid-email", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The create flag chooses between createAccount and checkPassword, so sign-in failures run
        // through the same checks.
        const auto result = c.create ? m_store->createAccount(c.email, c.password)
                                     : m_store->checkPassword(c.email, c.password);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().code, QLatin1String(c.code));
        if (c.message) {
            EXPECT_EQ(result.failure().message, QLatin1String(c.message));
        }
    }
    EXPECT_FALSE(m_store->accountByEmail(QStringLiteral("new@example.com")));
}

// Three accounts get distinct 28-character alphanumeric uids, addresses are stored lower-cased,
// new accounts start unverified, and sign-in finds the stored address from an upper-case one.
TEST_F(AuthStoreTest, AccountsHaveRandomIdsAndLowerCaseAddresses)
{
    QSet<QString> uids;
    for (int i = 0; i < 3; ++i) {
        const auto account = m_store->createAccount(QStringLiteral("Person%1@Example.com").arg(i),
                                                    QStringLiteral("secret1"));
        ASSERT_TRUE(account);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{28}$"))
                        .match(account.value().uid)
                        .hasMatch())
            << account.value().uid.toStdString();
        EXPECT_EQ(account.value().email, QStringLiteral("person%1@example.com").arg(i));
        EXPECT_FALSE(account.value().emailVerified);
        uids.insert(account.value().uid);
    }
    EXPECT_EQ(uids.size(), 3);
    const auto signedIn =
        m_store->checkPassword(QStringLiteral("PERSON1@example.com"), QStringLiteral("secret1"));
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn.value().email, QStringLiteral("person1@example.com"));
}

TEST_F(AuthStoreTest, PasswordsAreStoredOnlyAsSaltedScryptHashes)
{
    // Reads the main database file together with its -wal and -shm companions, because recent
    // writes may still be in the write-ahead log.
    const auto storedBytes = [this] {
        QByteArray stored;
        for (const char *suffix : {"", "-wal", "-shm"})
            stored +=
                readAll(m_temp.filePath(QStringLiteral("auth.sqlite") + QLatin1String(suffix)));
        return stored;
    };
    const QString password = QStringLiteral("Very-Distinct-Pa55word");
    const QString second = QStringLiteral("Second-Distinct-Pa55word");
    ASSERT_TRUE(m_store->createAccount(QStringLiteral("a@example.com"), password));
    ASSERT_TRUE(m_store->createAccount(QStringLiteral("b@example.com"), password));

    // Same password, different salts: two different hashes.
    static const QRegularExpression hash(QStringLiteral("scrypt\\$16384\\$8\\$1\\$[^$]+\\$[^$]+"));
    QSet<QString> hashes;
    for (auto it = hash.globalMatch(QString::fromLatin1(storedBytes())); it.hasNext();)
        hashes.insert(it.next().captured(0));
    // Two matches are required, one for each account.
    EXPECT_EQ(hashes.size(), 2);

    const auto account = m_store->accountByEmail(QStringLiteral("a@example.com"));
    ASSERT_TRUE(account);
    // After setPassword, neither the old nor the new password may appear as raw UTF-8, as Base64
    // or as UTF-16 bytes, and only the new password signs "a" in.
    ASSERT_TRUE(m_store->setPassword(account->uid, second));
    const QByteArray stored = storedBytes();
    ASSERT_FALSE(stored.isEmpty());
    for (const QString &secret : {password, second}) {
        EXPECT_FALSE(stored.contains(secret.toUtf8()));
        EXPECT_FALSE(stored.contains(secret.toUtf8().toBase64()));
        // SQLite could keep text as UTF-16 too.
        EXPECT_FALSE(stored.contains(
            QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2)));
    }
    EXPECT_TRUE(m_store->checkPassword(QStringLiteral("b@example.com"), password));
    EXPECT_FALSE(m_store->checkPassword(QStringLiteral("a@example.com"), password));
    EXPECT_TRUE(m_store->checkPassword(QStringLiteral("a@example.com"), second));
}

// Hashing the same password twice gives different strings that both verify, while a one-letter
// change, an empty hash or a string not in the scrypt format fails.
TEST(PasswordHasherTest, VerifiesOnlyTheRightPasswordAndWellFormedHashes)
{
    const QString encoded = PasswordHasher::hash(QStringLiteral("pässwörd"));
    ASSERT_TRUE(encoded.startsWith(QStringLiteral("scrypt$")));
    EXPECT_TRUE(PasswordHasher::verify(QStringLiteral("pässwörd"), encoded));
    EXPECT_FALSE(PasswordHasher::verify(QStringLiteral("passwörd"), encoded));
    EXPECT_FALSE(PasswordHasher::verify(QStringLiteral("pässwörd"), QString()));
    EXPECT_FALSE(PasswordHasher::verify(QStringLiteral("pässwörd"), QStringLiteral("plain")));
    EXPECT_NE(PasswordHasher::hash(QStringLiteral("pässwörd")), encoded);
}

TEST_F(AuthStoreTest, TokensAreOneTimeAndExpire)
{
    const auto account =
        m_store->createAccount(QStringLiteral("t@example.com"), QStringLiteral("secret1"));
    ASSERT_TRUE(account);
    QDateTime now = QDateTime::currentDateTimeUtc();
    // A fake clock lets the test move time forward: a 60-second token consumed after 61 seconds
    // fails.
    m_store->setClock([&now] { return now; });
    const auto token =
        m_store->issueToken(account.value().uid, AuthStore::TokenKind::VerifyEmail, 60);
    ASSERT_TRUE(token);
    EXPECT_GE(token.value().size(), 40);
    // peekToken checks a token without using it up and respects its kind; consumeToken succeeds
    // once, and the second call fails with invalid-action-code.
    EXPECT_FALSE(m_store->peekToken(token.value(), AuthStore::TokenKind::ResetPassword));
    EXPECT_TRUE(m_store->peekToken(token.value(), AuthStore::TokenKind::VerifyEmail));
    ASSERT_TRUE(m_store->consumeToken(token.value(), AuthStore::TokenKind::VerifyEmail));
    const auto again = m_store->consumeToken(token.value(), AuthStore::TokenKind::VerifyEmail);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.failure().code, QStringLiteral("invalid-action-code"));

    const auto late =
        m_store->issueToken(account.value().uid, AuthStore::TokenKind::ResetPassword, 60);
    ASSERT_TRUE(late);
    now = now.addSecs(61);
    EXPECT_FALSE(m_store->consumeToken(late.value(), AuthStore::TokenKind::ResetPassword));

    // The store keeps no usable token, only its hash.
    const auto kept =
        m_store->issueToken(account.value().uid, AuthStore::TokenKind::ResetPassword, 60);
    ASSERT_TRUE(kept);
    QByteArray stored;
    for (const char *suffix : {"", "-wal"})
        stored += readAll(m_temp.filePath(QStringLiteral("auth.sqlite") + QLatin1String(suffix)));
    // Only the token's hash is stored, so the raw token text is absent from the main file and the
    // log.
    EXPECT_FALSE(stored.contains(kept.value().toLatin1()));
}

// Reopening the store shows the signed-in uid persists on disk. Deleting the account also clears
// the sign-in, and a second delete fails with user-not-found.
TEST_F(AuthStoreTest, SignInPersistsAndGoesWithTheAccount)
{
    const auto account =
        m_store->createAccount(QStringLiteral("p@example.com"), QStringLiteral("secret1"));
    ASSERT_TRUE(account);
    ASSERT_TRUE(m_store->setSignedIn(account.value().uid));
    // Closes the store before the same directory is opened again.
    m_store.reset();

    QString error;
    m_store = AuthStore::open(m_temp.path(), &error);
    ASSERT_TRUE(m_store) << error.toStdString();
    const auto signedIn = m_store->signedInAccount();
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->uid, account.value().uid);

    ASSERT_TRUE(m_store->deleteAccount(account.value().uid));
    EXPECT_FALSE(m_store->signedInAccount());
    EXPECT_EQ(m_store->deleteAccount(account.value().uid).failure().code,
              QStringLiteral("user-not-found"));
}

// 8 KiB of 'x' is not a valid SQLite file, so open must fail with an error and leave the bytes
// exactly as written.
TEST(AuthStoreFileTest, DamagedFileIsReportedAndKept)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("auth.sqlite"));
    QByteArray garbage(8192, 'x');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    QString error;
    EXPECT_FALSE(AuthStore::open(temp.path(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(path), garbage);
}

// An existing store is truncated to zero bytes. Because a .created note sits beside it, the empty
// file counts as damage: open fails, the error names the path, and the file stays empty.
TEST(AuthStoreFileTest, EmptiedFileIsDamageNotAFirstStart)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("auth.sqlite"));
    {
        QString error;
        const auto store = AuthStore::open(temp.path(), &error);
        ASSERT_TRUE(store) << error.toStdString();
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    QString error;
    EXPECT_FALSE(AuthStore::open(temp.path(), &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(QFileInfo(path).size(), 0);

    // Without the note beside it (an earlier version's folder), an empty file is a new store.
    QFile::remove(path + QStringLiteral(".created"));
    // Once the note is removed, the same empty file opens and the note is written again.
    EXPECT_TRUE(AuthStore::open(temp.path(), &error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".created")));
}

TEST(MailOutboxTest, WritesStandardMessagesAndReadsThemBack)
{
    QTemporaryDir temp;
    const MailOutbox outbox(temp.path());
    // The subject carries a CRLF followed by a Bcc line; the header list must still hold exactly
    // the eight standard names, and the subject read back shows the line break removed.
    const auto path = outbox.deliver(QStringLiteral("quorvel <noreply@example.com>"),
                                     QStringLiteral("to@example.com"),
                                     QStringLiteral("Grüße\r\nBcc: evil@example.com"),
                                     QStringLiteral("Line one\nhttp://127.0.0.1:1/x?a=b&c=d\n"));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path.value().endsWith(QStringLiteral(".eml")));
    // 0x00FF covers the group and other permission bits of QFile::Permissions, so none of them may
    // be set.
    EXPECT_EQ(QFile::permissions(path.value()) & 0x00FF, 0) << "the owner's alone";

    const QByteArray raw = readAll(path.value());
    // Headers end at the first blank line. Splitting on \n leaves \r on every header line except
    // the last, whose \r belongs to the separator.
    const qsizetype split = raw.indexOf("\r\n\r\n");
    ASSERT_GT(split, 0);
    const QList<QByteArray> headers = raw.left(split).split('\n');
    QStringList names;
    for (const QByteArray &line : headers)
        names << QString::fromLatin1(line.left(line.indexOf(':')));
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Subject"),
                           QStringLiteral("Date"), QStringLiteral("Message-ID"),
                           QStringLiteral("MIME-Version"), QStringLiteral("Content-Type"),
                           QStringLiteral("Content-Transfer-Encoding")}));
    for (qsizetype i = 0; i + 1 < headers.size(); ++i)
        EXPECT_TRUE(headers[i].endsWith('\r')) << "CRLF line ends";

    const auto mails = outbox.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].to, QStringLiteral("to@example.com"));
    EXPECT_EQ(mails[0].subject, QStringLiteral("GrüßeBcc: evil@example.com"));
    EXPECT_TRUE(mails[0].date.isValid());
    // The URL with & in its query is found as one link and matches exactly.
    ASSERT_EQ(mails[0].links.size(), 1);
    EXPECT_EQ(mails[0].links[0], QUrl(QStringLiteral("http://127.0.0.1:1/x?a=b&c=d")));
}

// The outbox tool, whose path comes from QV_OUTBOX_TOOL, runs against the same data folder; the
// setup block closes the store before the tool opens it.
TEST(OutboxToolTest, ListsTheOutboxAndVerifiesAnAddress)
{
    QTemporaryDir temp;
    {
        QString error;
        auto store = AuthStore::open(temp.path(), &error);
        ASSERT_TRUE(store) << error.toStdString();
        ASSERT_TRUE(
            store->createAccount(QStringLiteral("tool@example.com"), QStringLiteral("secret1")));
        ASSERT_TRUE(MailOutbox(temp.path())
                        .deliver(QStringLiteral("a <a@b.c>"), QStringLiteral("tool@example.com"),
                                 QStringLiteral("Verify your email for quorvel"),
                                 QStringLiteral("http://127.0.0.1:9/auth/action?x=1\n")));
    }
    // Each run waits up to 20 seconds, merges stdout and stderr into output, and returns the exit
    // code.
    const auto run = [&temp](const QStringList &args, QString *output) {
        QProcess tool;
        tool.start(QStringLiteral(QV_OUTBOX_TOOL),
                   QStringList{QStringLiteral("--data"), temp.path()} + args);
        EXPECT_TRUE(tool.waitForFinished(20000));
        *output = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
        return tool.exitCode();
    };
    QString output;
    EXPECT_EQ(run({QStringLiteral("list")}, &output), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("tool@example.com"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Verify your email for quorvel")));
    EXPECT_TRUE(output.contains(QStringLiteral("http://127.0.0.1:9/auth/action?x=1")));

    // verify fails for an address with no account and succeeds for an existing one typed in
    // different case. A fresh store then shows the account as verified, and an unknown command
    // exits non-zero.
    EXPECT_NE(run({QStringLiteral("verify"), QStringLiteral("other@example.com")}, &output), 0);
    EXPECT_EQ(run({QStringLiteral("verify"), QStringLiteral("Tool@example.com")}, &output), 0);
    QString error;
    auto store = AuthStore::open(temp.path(), &error);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->accountByEmail(QStringLiteral("tool@example.com"))->emailVerified);
    EXPECT_NE(run({QStringLiteral("frobnicate")}, &output), 0);
}

} // namespace
