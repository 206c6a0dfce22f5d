/*
 * Exercises the client Auth singleton end to end against a backend run by BackendTestEnvironment,
 * with one environment per test. Each coroutine call is driven to completion with await, and
 * failureOf turns a thrown BackendError into a value so that codes and texts can be compared.
 * fetch plays a browser against the links the backend puts in captured mails, spinning the event
 * loop until each reply finishes. Restarts of the environment show what persists, a replaced clock
 * checks link lifetimes, fault switches inject errors, and a message handler captures the log.
 */
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <backend/core/backendapp.h>
#include <backendtestenvironment.h>
#include <client/auth/auth.h>
#include <client/core/backendcore.h>
#include <client/core/backenderror.h>
#include <gtest/gtest.h>

using qv::client::Auth;
using qv::client::AuthUser;
using qv::client::BackendError;
using qv::test::BackendTestEnvironment;

namespace {

// Runs the task to the end. A BackendError it throws becomes the result, and success yields
// nullopt, so a call that should fail but succeeds trips the caller's ASSERT_TRUE. Other exception
// types propagate unchanged.
template<typename T>
std::optional<BackendError> failureOf(QCoro::Task<T> task)
{
    try {
        BackendTestEnvironment::await(std::move(task));
    } catch (const BackendError &error) {
        return error;
    }
    return std::nullopt;
}

// Lets the tests read as await(call) and get the task's value, or its exception.
template<typename T>
T await(QCoro::Task<T> task)
{
    return BackendTestEnvironment::await(std::move(task));
}

// status stays 0 when the reply carries no HTTP status code.
struct Page
{
    int status = 0;
    QString body;
};

// A null postBody means GET. Any non-null body, even an empty one, is sent as a form-encoded POST.
Page fetch(const QUrl &url, const QByteArray &postBody = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // Declared after the manager, so the reply is destroyed first when fetch returns.
    std::unique_ptr<QNetworkReply> reply;
    if (postBody.isNull()) {
        reply.reset(network.get(request));
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply.reset(network.post(request, postBody));
    }
    // Status and body are read only after the reply has finished, and that needs the event loop to
    // run.
    BackendTestEnvironment::spinUntil([&reply] { return reply->isFinished(); });
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QString::fromUtf8(reply->readAll())};
}

class AuthClientTest : public ::testing::Test
{
protected:
    // Auth is one process-wide instance, so what it reports depends on the backend of m_env.
    Auth &auth() { return Auth::instance(); }

    AuthUser createSignedIn(const QString &email,
                            const QString &password = QStringLiteral("secret1"))
    {
        return await(auth().createUserWithEmailAndPassword(email, password));
    }

    // gtest builds a fixture for each test, so every test gets its own environment object.
    BackendTestEnvironment m_env;
};

// Creating an account signs it in and stores the email in lower case. createUserWithoutSignIn adds
// an account but keeps the current user until that guest signs in itself.
TEST_F(AuthClientTest, CreationSignsInButGuestCreationKeepsTheUser)
{
    EXPECT_FALSE(auth().currentUser());
    const AuthUser member = createSignedIn(QStringLiteral("Member@Example.com"));
    // The test expects a uid of exactly 28 characters.
    EXPECT_EQ(member.uid.size(), 28);
    EXPECT_EQ(member.email, QStringLiteral("member@example.com"));
    EXPECT_FALSE(member.emailVerified);
    EXPECT_EQ(auth().currentUser(), member);

    const AuthUser guest = await(auth().createUserWithoutSignIn(QStringLiteral("guest@example.com"),
                                                                QStringLiteral("guestpw")));
    EXPECT_NE(guest.uid, member.uid);
    EXPECT_EQ(auth().currentUser(), member);
    // The guest can sign in with its own password.
    const AuthUser signedIn = await(auth().signInWithEmailAndPassword(
        QStringLiteral("guest@example.com"), QStringLiteral("guestpw")));
    EXPECT_EQ(signedIn, guest);
    EXPECT_EQ(auth().currentUser(), guest);
}

// Each row is a create or sign-in call that must throw with exactly the given "[auth/code]
// message" text. None of these failures may change the signed-in user.
TEST_F(AuthClientTest, ErrorsCarryTheServiceCodesAndMessages)
{
    createSignedIn(QStringLiteral("used@example.com"));
    const struct
    {
        const char *name;
        bool create;
        const char *email;
        const char *password;
        const char *text;
    } cases[] = {
        {"in use", true, "used@example.com", "secret1",
         "[auth/email-already-in-use] The email address is already in use by another account."},
        {"badly formatted", true, "used.example.com", "secret1",
         "[auth/invalid-email] The email address is badly formatted."},
        {"weak", true, "new@example.com", "12345",
         "[auth/weak-password] Password should be at least 6 characters"},
        {"no such user", false, "nobody@example.com", "secret1",
         "[auth/user-not-found] There is no user record corresponding to this identifier. The "
         "user may have been deleted."},
        {"wrong password", false, "used@example.com", "secret2",
         "[auth/wrong-password] The password is invalid or the user does not have a password."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString email = QLatin1String(c.email);
        const QString password = QLatin1String(c.password);
        const auto error = c.create
                               ? failureOf(auth().createUserWithEmailAndPassword(email, password))
                               : failureOf(auth().signInWithEmailAndPassword(email, password));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->text(), QLatin1String(c.text));
        // Checked after every case: a failed call must neither sign out nor switch the current
        // user.
        EXPECT_EQ(auth().currentUser()->email, QStringLiteral("used@example.com"));
    }
}

// A weak new password is refused with weak-password. After sign-out, updatePassword needs a
// current user. Afterwards only the new password signs in.
TEST_F(AuthClientTest, PasswordChangeAndSignOut)
{
    createSignedIn(QStringLiteral("change@example.com"), QStringLiteral("before1"));
    const auto weak = failureOf(auth().updatePassword(QStringLiteral("abc")));
    ASSERT_TRUE(weak);
    EXPECT_EQ(weak->code(), QStringLiteral("weak-password"));

    await(auth().updatePassword(QStringLiteral("after12")));
    await(auth().signOut());
    EXPECT_FALSE(auth().currentUser());
    const auto nobody = failureOf(auth().updatePassword(QStringLiteral("whatever")));
    ASSERT_TRUE(nobody);
    EXPECT_EQ(nobody->code(), QStringLiteral("no-current-user"));

    EXPECT_EQ(failureOf(auth().signInWithEmailAndPassword(QStringLiteral("change@example.com"),
                                                          QStringLiteral("before1")))
                  ->code(),
              QStringLiteral("wrong-password"));
    await(auth().signInWithEmailAndPassword(QStringLiteral("change@example.com"),
                                            QStringLiteral("after12")));
    EXPECT_TRUE(auth().currentUser());
}

// Deleting your own account signs you out and removes the account, and a second delete reports
// user-not-found.
TEST_F(AuthClientTest, DeletionNeedsTheUsersOwnSession)
{
    const AuthUser first = createSignedIn(QStringLiteral("first@example.com"));
    await(auth().deleteUser(first));
    EXPECT_FALSE(auth().currentUser());
    EXPECT_EQ(failureOf(auth().signInWithEmailAndPassword(QStringLiteral("first@example.com"),
                                                          QStringLiteral("secret1")))
                  ->code(),
              QStringLiteral("user-not-found"));
    EXPECT_EQ(failureOf(auth().deleteUser(first))->code(), QStringLiteral("user-not-found"));

    // An account this client neither created nor signed in stays out of reach.
    const AuthUser other = createSignedIn(QStringLiteral("other@example.com"));
    // After the restart, the sign-out and a new user, this client holds no session for other.
    // Deleting or mailing other then fails until other signs in again.
    m_env.restart();
    await(auth().signOut());
    createSignedIn(QStringLiteral("third@example.com"));
    const auto refused = failureOf(auth().deleteUser(other));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), QStringLiteral("requires-recent-login"));
    EXPECT_EQ(failureOf(auth().sendEmailVerification(other))->code(),
              QStringLiteral("requires-recent-login"));
    await(auth().signInWithEmailAndPassword(QStringLiteral("other@example.com"),
                                            QStringLiteral("secret1")));
    await(auth().deleteUser(other));
}

// Both the sign-in and the later sign-out are kept across a restart of the environment.
TEST_F(AuthClientTest, SignInSurvivesARestart)
{
    const AuthUser user = createSignedIn(QStringLiteral("stay@example.com"));
    m_env.restart();
    EXPECT_EQ(auth().currentUser(), user);
    await(auth().signOut());
    m_env.restart();
    EXPECT_FALSE(auth().currentUser());
}

TEST_F(AuthClientTest, VerificationMailLinkVerifiesOnce)
{
    const AuthUser user = createSignedIn(QStringLiteral("verify@example.com"));
    await(auth().sendEmailVerification(user));
    const auto mails = m_env.mails();
    // Exactly one mail with exactly one link is expected from a single send.
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].to, QStringLiteral("verify@example.com"));
    EXPECT_EQ(mails[0].subject, QStringLiteral("Verify your email for quorvel"));
    ASSERT_EQ(mails[0].links.size(), 1);
    const QUrl link = mails[0].links[0];
    // The link points at the local backend, so fetch can follow it like a browser.
    EXPECT_EQ(link.host(), QStringLiteral("127.0.0.1"));

    const Page page = fetch(link);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains(QStringLiteral("verified"))) << page.body.toStdString();
    // The state stream brings the change without a reload.
    EXPECT_TRUE(BackendTestEnvironment::spinUntil(
        [this] { return auth().currentUser() && auth().currentUser()->emailVerified; }));
    EXPECT_TRUE(await(auth().reload())->emailVerified);

    // The second visit to the same link gets 400.
    EXPECT_EQ(fetch(link).status, 400) << "the link works once";
    // markEmailVerified finds the account regardless of the case of the email, and returns false
    // for an unknown address.
    EXPECT_TRUE(m_env.markEmailVerified(QStringLiteral("Verify@example.com")));
    EXPECT_FALSE(m_env.markEmailVerified(QStringLiteral("nobody@example.com")));
    // A link whose oobCode is swapped for a value that was never issued must be refused with 400.
    QUrl forged = link;
    QUrlQuery query(forged);
    query.removeAllQueryItems(QStringLiteral("oobCode"));
    query.addQueryItem(QStringLiteral("oobCode"), QStringLiteral("guessed"));
    forged.setQuery(query);
    EXPECT_EQ(fetch(forged).status, 400);
}

TEST_F(AuthClientTest, PasswordResetThroughTheMailLink)
{
    createSignedIn(QStringLiteral("reset@example.com"), QStringLiteral("oldpass"));
    EXPECT_EQ(
        failureOf(auth().sendPasswordResetEmail(QStringLiteral("nobody@example.com")))->code(),
        QStringLiteral("user-not-found"));
    await(auth().sendPasswordResetEmail(QStringLiteral("reset@example.com")));
    const auto mails = m_env.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject, QStringLiteral("Reset your password for quorvel"));
    ASSERT_EQ(mails[0].links.size(), 1);
    const QUrl link = mails[0].links[0];
    // The code is kept so the form post below can send it in the body.
    const QString code = QUrlQuery(link).queryItemValue(QStringLiteral("oobCode"));

    const Page form = fetch(link);
    EXPECT_EQ(form.status, 200);
    EXPECT_TRUE(form.body.contains(QStringLiteral("name=\"newPassword\"")));

    QUrl action = link;
    // The form posts to the link's path without its query, so the mode and the code travel in the
    // form body.
    action.setQuery(QString());
    // Form-encoded as a browser sends it.
    const auto post = [&](const QString &password) {
        // Percent-encoding stops a '+', '&' or '=' in the password from being read as form syntax.
        // The later sign-in with "new pass+&=" shows that it arrived intact.
        const QByteArray body = "mode=resetPassword&oobCode=" + QUrl::toPercentEncoding(code) +
                                "&newPassword=" + QUrl::toPercentEncoding(password);
        return fetch(action, body);
    };
    const Page tooShort = post(QStringLiteral("123"));
    EXPECT_EQ(tooShort.status, 400);
    EXPECT_TRUE(tooShort.body.contains(QStringLiteral("at least 6 characters")));
    // A rejected short password leaves the code usable; the first accepted password uses it up.
    EXPECT_EQ(post(QStringLiteral("new pass+&=")).status, 200) << "the code survives a retry";
    EXPECT_EQ(post(QStringLiteral("another1")).status, 400) << "and then is used up";

    await(auth().signOut());
    EXPECT_EQ(failureOf(auth().signInWithEmailAndPassword(QStringLiteral("reset@example.com"),
                                                          QStringLiteral("oldpass")))
                  ->code(),
              QStringLiteral("wrong-password"));
    await(auth().signInWithEmailAndPassword(QStringLiteral("reset@example.com"),
                                            QStringLiteral("new pass+&=")));
}

// The app's clock is replaced by a lambda that reads the local now, so changing now moves the
// backend's time.
TEST_F(AuthClientTest, MailLinksExpire)
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    m_env.app()->setClockForTesting([&now] { return now; });
    const AuthUser user = createSignedIn(QStringLiteral("late@example.com"));
    await(auth().sendPasswordResetEmail(user.email));
    await(auth().sendEmailVerification(user));
    const auto mails = m_env.mails();
    // mails[0] is the reset mail and mails[1] the verification mail, in the order they were sent.
    ASSERT_EQ(mails.size(), 2);

    // 3601 seconds is one second past an hour: the reset link is refused, while the verification
    // link is still accepted.
    now = now.addSecs(3601);
    EXPECT_EQ(fetch(mails[0].links.value(0)).status, 400) << "a reset link lasts an hour";
    EXPECT_EQ(fetch(mails[1].links.value(0)).status, 200) << "a verification link lasts longer";
    // Four days on, a verification link sent at the new time still works.
    now = now.addDays(4);
    await(auth().sendEmailVerification(user));
    EXPECT_EQ(fetch(m_env.mails().value(2).links.value(0)).status, 200);
}

// failNext fails only the next sign-in, so the retry succeeds. failAlways keeps failing, and no
// mail is sent.
TEST_F(AuthClientTest, SwitchesMakeTheNextSignInFail)
{
    createSignedIn(QStringLiteral("flaky@example.com"));
    m_env.faultSwitches().failNext(QStringLiteral("auth/signIn"),
                                   QStringLiteral("network-request-failed"),
                                   QStringLiteral("A network error has occurred."));
    const auto error = failureOf(auth().signInWithEmailAndPassword(
        QStringLiteral("flaky@example.com"), QStringLiteral("secret1")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(),
              QStringLiteral("[auth/network-request-failed] A network error has occurred."));
    await(auth().signInWithEmailAndPassword(QStringLiteral("flaky@example.com"),
                                            QStringLiteral("secret1")));

    m_env.faultSwitches().failAlways(QStringLiteral("auth/sendEmailVerification"),
                                     QStringLiteral("too-many-requests"));
    EXPECT_EQ(failureOf(auth().sendEmailVerification(*auth().currentUser()))->code(),
              QStringLiteral("too-many-requests"));
    EXPECT_TRUE(m_env.mails().isEmpty());
}

// Global because a Qt message handler is a plain function with no context. It is null outside the
// log test, so stray messages are dropped.
QStringList *capturedLog = nullptr;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (capturedLog)
        capturedLog->append(message);
}

// Enables every quorvel.* logging category while signing up, mailing, changing the password and
// failing a sign-in. The handler and the rules are restored before the checks, so later output is
// not captured.
TEST_F(AuthClientTest, PasswordsNeverReachTheLog)
{
    QStringList log;
    capturedLog = &log;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    QLoggingCategory::setFilterRules(QStringLiteral("quorvel.*=true"));
    const QString password = QStringLiteral("Log-Me-Not-123");
    const AuthUser user = createSignedIn(QStringLiteral("log@example.com"), password);
    await(auth().sendEmailVerification(user));
    await(auth().updatePassword(password + QLatin1Char('x')));
    // The old password now fails; the log of this failure must not contain it either.
    failureOf(auth().signInWithEmailAndPassword(QStringLiteral("log@example.com"), password));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    capturedLog = nullptr;

    EXPECT_FALSE(log.isEmpty()) << "the service logs what it does";
    for (const QString &line : log) {
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
        // Codes from mail links must stay out of the log as well.
        EXPECT_FALSE(line.contains(QStringLiteral("oobCode"))) << line.toStdString();
    }
}

} // namespace

namespace {

TEST(AuthWithoutStoreTest, NoAppAndDamagedStoreAreReported)
{
    BackendTestEnvironment::Options options;
    options.initializeApp = false;
    BackendTestEnvironment env(options);
    const QString email = QStringLiteral("a@example.com");
    const QString password = QStringLiteral("secret1");
    auto error = failureOf(Auth::instance().signInWithEmailAndPassword(email, password));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("no-app"));

    QDir().mkpath(env.dataFolder());
    const QString file = QDir(env.dataFolder()).filePath(QStringLiteral("auth.sqlite"));
    const QByteArray garbage(4096, '#');
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(garbage);
    }
    // A damaged account store fails the start, naming the file, and stays as it was.
    error = failureOf(qv::client::BackendCore::initializeApp(env.settings().clientOptions));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("data-loss"));
    EXPECT_TRUE(error->message().contains(file)) << error->message().toStdString();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), garbage);
}

} // namespace
