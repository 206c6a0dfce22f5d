// One person's computer in the shared-deployment end-to-end test: the module's services over
// the real plugins with a "server" deployment, driven by one command per line on stdin. Every
// command answers "ok ..." or "error ..."; live queries print "event ..." lines as results come.
#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <backendtestenvironment.h>
#include <client/auth/auth.h>
#include <client/database/firestore.h>
#include <client/database/query.h>
#include <cstdio>
#include <db_schema/changestatus.h>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_services/dbservices.h>
#include <deployment/deploymentsettings.h>
#include <memory>
#include <unistd.h>
#include <vector>

using qv::Value;
using qv::client::Auth;
using qv::client::Firestore;
using qv::client::QuerySnapshot;
using qv::client::QuerySubscription;
using qv::test::BackendTestEnvironment;

namespace {

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString currentUid()
{
    const auto user = Auth::instance().currentUser();
    return user ? user->uid : QString();
}

QCoro::Task<> writeUser(QString uid, QString email, bool guest)
{
    QVUser record;
    record.userId = uid;
    record.email = email;
    record.firstName = email.section(QLatin1Char('@'), 0, 0);
    record.lastName = QStringLiteral("Tester");
    record.guest = guest;
    const qv::ValueMap data = record.toJson();
    auto writing = Firestore::instance()->collection(QStringLiteral("users")).doc(uid).set(data);
    co_await std::move(writing);
}

QCoro::Task<QString> signUp(QString email, QString password)
{
    auto creating = Auth::instance().createUserWithEmailAndPassword(email, password);
    const auto user = co_await std::move(creating);
    auto writing = writeUser(user.uid, email, false);
    co_await std::move(writing);
    auto mailing = Auth::instance().sendEmailVerification(user);
    co_await std::move(mailing);
    co_return user.uid;
}

QCoro::Task<QString> reload()
{
    auto reloading = Auth::instance().reload();
    const auto user = co_await std::move(reloading);
    co_return user && user->emailVerified ? QStringLiteral("verified")
                                          : QStringLiteral("unverified");
}

QCoro::Task<QString> signIn(QString email, QString password)
{
    auto signing = Auth::instance().signInWithEmailAndPassword(email, password);
    const auto user = co_await std::move(signing);
    co_return user.uid;
}

QCoro::Task<QString> newCase(QString name)
{
    DBServices &services = DBServices::instance();
    const QString uid = currentUid();
    auto creating = services.newCase(name, QStringList{uid});
    const std::optional<QVCase> qvCase = co_await std::move(creating);
    if (!qvCase)
        throw std::runtime_error("the case was not created");
    auto drafting = services.newVersion(uid, QStringLiteral("Ann"), *qvCase);
    if (!co_await std::move(drafting))
        throw std::runtime_error("the draft was not created");
    auto reading = services.findManyVersionsBycaseId(qvCase->caseId);
    const QList<QVVersion> versions = co_await std::move(reading);
    if (versions.size() != 1)
        throw std::runtime_error("the draft is missing");
    co_return qvCase->caseId + QLatin1Char(' ') + versions.first().versionId;
}

QCoro::Task<QString> attach(QString caseId, QString versionId, QStringList files, QString cache)
{
    QList<PickedFile> picked;
    for (const QString &file : files)
        picked.append({QFileInfo(file).fileName(), file, QFileInfo(file).size()});
    auto attaching = DBServices::instance().newFilesFromOS(picked, caseId, versionId, cache);
    co_await std::move(attaching);
    auto reading = DBServices::instance().findManyVersionDocuments(versionId);
    const auto documents = co_await std::move(reading);
    co_return QString::number(documents.size());
}

QCoro::Task<QString> addGuest(QString email, QString password, QString caseId, QString versionId)
{
    auto creating = Auth::instance().createUserWithoutSignIn(email, password);
    const auto guest = co_await std::move(creating);
    auto writing = writeUser(guest.uid, email, true);
    co_await std::move(writing);
    auto adding = DBServices::instance().newVersionUser(guest.uid, caseId, versionId, false,
                                                        ChangeStatus::added, true);
    co_await std::move(adding);
    co_return guest.uid;
}

QCoro::Task<QString> send(QString caseId, QString cache)
{
    DBServices &services = DBServices::instance();
    auto finding = services.findOneById(QStringLiteral("cases"), caseId);
    const auto snapshot = co_await std::move(finding);
    if (!snapshot)
        throw std::runtime_error("no such case");
    const QVCase qvCase = QVCase::fromJson(snapshot->data());
    auto listing = services.findManyVersionsBycaseId(caseId);
    const QList<QVVersion> versions = co_await std::move(listing);
    for (const QVVersion &version : versions) {
        if (!version.draft)
            continue;
        auto documentsReading = services.findManyVersionDocuments(version.versionId);
        const auto documents = co_await std::move(documentsReading);
        // The sender's own record is written without being waited for.
        QList<QVVersionUser> users;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto usersReading = services.findManyVersionUsersByVersion(version.versionId);
            users = co_await std::move(usersReading);
            const bool hasSender = std::any_of(users.cbegin(), users.cend(),
                                               [](const QVVersionUser &u) { return u.sender; });
            if (hasSender)
                break;
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(50));
            co_await std::move(pause);
        }
        auto sending = services.sendVersion(qvCase, version, users, documents, cache);
        if (!co_await std::move(sending))
            throw std::runtime_error("the version was not sent");
        co_return version.versionId;
    }
    throw std::runtime_error("no draft to send");
}

QCoro::Task<QString> open(QString caseId, QString folder)
{
    DBServices &services = DBServices::instance();
    const QString uid = currentUid();
    QStringList written;
    auto listing = services.findManyVersionsBycaseId(caseId);
    const QList<QVVersion> versions = co_await std::move(listing);
    for (const QVVersion &version : versions) {
        if (version.draft)
            continue;
        auto documentsReading = services.findManyVersionDocuments(version.versionId);
        const QList<QVVersionDocument> documents = co_await std::move(documentsReading);
        for (const QVVersionDocument &document : documents) {
            const QString name = document.name + QLatin1Char('.') + document.extension;
            auto downloading = services.downloadFile(document.reference, folder, name);
            co_await std::move(downloading);
            written << QDir(folder).filePath(name);
        }
        auto usersReading = services.findManyVersionUsersByVersion(version.versionId);
        const QList<QVVersionUser> users = co_await std::move(usersReading);
        for (const QVVersionUser &user : users) {
            if (user.userId == uid && !user.read) {
                auto marking = services.versionRead(user);
                co_await std::move(marking);
            }
        }
    }
    co_return written.join(QLatin1Char(' '));
}

class Driver : public QObject
{
public:
    Driver(QString cache)
        : m_cache(std::move(cache))
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_input, &QSocketNotifier::activated, this, &Driver::readInput);
    }

private:
    void readInput()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, n);
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!line.isEmpty())
                run(line.split(QLatin1Char(' ')));
        }
    }

    void answer(QCoro::Task<QString> task)
    {
        QCoro::connect(report(std::move(task)), this, [](const QString &line) { say(line); });
    }

    static QCoro::Task<QString> report(QCoro::Task<QString> task)
    {
        try {
            const QString result = co_await std::move(task);
            co_return QStringLiteral("ok ") + result;
        } catch (const std::exception &error) {
            co_return QStringLiteral("error ") + QString::fromUtf8(error.what());
        }
    }

    void watch(const QString &name, const qv::client::Query &query,
               std::function<QString(const QuerySnapshot &)> describe)
    {
        m_watches.push_back(query.snapshots(
            [name, describe](const QuerySnapshot &snapshot) {
                say(QStringLiteral("event ") + name + QLatin1Char(' ') + describe(snapshot));
            },
            [name](const qv::client::BackendError &error) {
                say(QStringLiteral("event ") + name + QStringLiteral(" error ") + error.text());
            }));
        say(QStringLiteral("ok watching"));
    }

    void run(const QStringList &words)
    {
        const QString &command = words.first();
        const auto arg = [&words](int i) {
            return words.value(i);
        };
        if (command == QLatin1String("signup"))
            answer(signUp(arg(1), arg(2)));
        else if (command == QLatin1String("reload"))
            answer(reload());
        else if (command == QLatin1String("signin"))
            answer(signIn(arg(1), arg(2)));
        else if (command == QLatin1String("case"))
            answer(newCase(arg(1)));
        else if (command == QLatin1String("attach"))
            answer(attach(arg(1), arg(2), words.mid(3), m_cache));
        else if (command == QLatin1String("guest"))
            answer(addGuest(arg(1), arg(2), arg(3), arg(4)));
        else if (command == QLatin1String("send"))
            answer(send(arg(1), m_cache));
        else if (command == QLatin1String("open"))
            answer(open(arg(1), arg(2)));
        else if (command == QLatin1String("watchcases"))
            watch(QStringLiteral("cases"),
                  Firestore::instance()
                      ->collection(QStringLiteral("cases"))
                      .whereArrayContains(QStringLiteral("participants"), Value(currentUid())),
                  [](const QuerySnapshot &snapshot) {
                      QStringList ids;
                      for (const auto &document : snapshot.docs())
                          ids << document.id();
                      return ids.join(QLatin1Char(','));
                  });
        else if (command == QLatin1String("watchreceipts"))
            watch(QStringLiteral("receipts"),
                  Firestore::instance()
                      ->collection(QStringLiteral("versionusers"))
                      .whereEqualTo(QStringLiteral("versionId"), Value(arg(1)))
                      .whereEqualTo(QStringLiteral("sender"), Value(false)),
                  [](const QuerySnapshot &snapshot) {
                      QStringList reads;
                      for (const auto &document : snapshot.docs())
                          reads << (document.data().value(QStringLiteral("read")).toBool()
                                        ? QStringLiteral("read")
                                        : QStringLiteral("unread"));
                      return reads.join(QLatin1Char(','));
                  });
        else if (command == QLatin1String("quit"))
            QCoreApplication::quit();
        else
            say(QStringLiteral("error unknown command ") + command);
    }

    QString m_cache;
    QSocketNotifier m_input;
    QByteArray m_pending;
    std::vector<std::unique_ptr<QuerySubscription>> m_watches;
};

} // namespace

// Arguments: server address, CA file, document key (base64), data folder, cache folder.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() != 6) {
        say(QStringLiteral("error usage: server_e2e_client URL CA KEY DATA CACHE"));
        return 2;
    }
    const QByteArray key = QByteArray::fromBase64(args[3].toLatin1());
    BackendTestEnvironment::Options options;
    options.adjustSettings = [&](qv::deployment::DeploymentSettings &settings) {
        settings.backendKind = qv::deployment::DeploymentSettings::serverBackendKind();
        settings.serverUrl = QUrl(args[1]);
        settings.serverCaFile = args[2];
        settings.documentKey = key;
        settings.dataFolder = args[4];
    };
    BackendTestEnvironment environment(options);
    DBServices::setEncryptionKeyLoader([key] { return key; });
    Driver driver(args[5]);
    say(QStringLiteral("ok ready"));
    return application.exec();
}
