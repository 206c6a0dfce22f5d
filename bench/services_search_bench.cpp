// Times the case search over a user's 1,000 cases with 5 versions, 3 documents and 3
// recipients each, on the embedded backend reached through the real channels.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <backend/core/backendapp.h>
#include <backend/database/documentstore.h>
#include <client/core/clientbinding.h>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <db_services/dbservices.h>
#include <engine/pluginregistrar.h>
#include <plugins/database/databaseplugin.h>

using namespace qv;

namespace {

constexpr int caseCount = 1000;
constexpr int versionsPerCase = 5;
constexpr int documentsPerVersion = 3;
constexpr int recipientsPerVersion = 3;
constexpr int peopleCount = 50;
// Every case lives on a day of its own, about three years of work, as record times are parsed
// from their local-time texts on every read.
constexpr qint64 microsPerDay = 86'400'000'000;
const qv::Timestamp firstDay(1'640'995'200'000'000); // 2022-01-01T00:00:00Z

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QString id(const char *prefix, int a, int b = -1, int c = -1)
{
    QString result = QLatin1String(prefix) + QString::number(a);
    if (b >= 0)
        result += QLatin1Char('_') + QString::number(b);
    if (c >= 0)
        result += QLatin1Char('_') + QString::number(c);
    return result;
}

QVUser person(const QString &userId, const QString &first, const QString &last)
{
    QVUser user;
    user.userId = userId;
    user.firstName = first;
    user.lastName = last;
    user.country = QStringLiteral("CH");
    user.email = userId + QStringLiteral("@example.test");
    user.company = user.telephone = user.stripeId = user.productId = user.subscriptionId =
        QStringLiteral("-");
    user.language = QStringLiteral("en");
    return user;
}

void fill(backend::DocumentStore &store)
{
    const QString me = QStringLiteral("me");
    store.set(QStringLiteral("users/me"),
              person(me, QStringLiteral("Mia"), QStringLiteral("Self")).toJson());
    for (int p = 0; p < peopleCount; ++p)
        store.set(QStringLiteral("users/") + id("p", p),
                  person(id("p", p), id("First", p), id("Last", p)).toJson());

    for (int c = 0; c < caseCount; ++c) {
        QVCase qvCase;
        qvCase.caseId = id("case", c);
        qvCase.lastVersion = id("v", c, versionsPerCase - 1);
        qvCase.name = QStringLiteral("Matter ") + QString::number(c);
        qvCase.keywords = qvCase.name.split(QLatin1Char(' '));
        qvCase.open = true;
        qvCase.lockOwner = QStringLiteral("-");
        qvCase.participants = QStringList{me, id("p", c % peopleCount)};
        const qv::Timestamp day = firstDay.addMicroseconds(c * microsPerDay);
        qvCase.created = qvCase.updated = day;
        store.set(QStringLiteral("cases/") + qvCase.caseId, qvCase.toJson());
        for (int v = 0; v < versionsPerCase; ++v) {
            QVVersion version;
            version.versionId = id("v", c, v);
            version.caseId = qvCase.caseId;
            version.name = QStringLiteral("Mia Self");
            version.keywords = version.name.split(QLatin1Char(' '));
            version.participants = qvCase.participants;
            version.published = day.addMicroseconds(v * 3'600'000'000);
            store.set(QStringLiteral("versions/") + version.versionId, version.toJson());
            for (int d = 0; d < documentsPerVersion; ++d) {
                QVVersionDocument document;
                document.versionDocumentId = id("d", c, v, d);
                document.caseId = qvCase.caseId;
                document.versionId = version.versionId;
                document.name = id("contract", c, d);
                document.extension = QStringLiteral("pdf");
                document.reference = QStringLiteral("-");
                document.size = 1000;
                document.origin = document.versionDocumentId;
                document.status = document.orgStatus = 1;
                document.created = document.lastUpdated = version.published;
                store.set(QStringLiteral("versiondocuments/") + document.versionDocumentId,
                          document.toJson());
            }
            for (int r = 0; r < recipientsPerVersion; ++r) {
                QVVersionUser record;
                record.id = id("r", c, v, r);
                record.userId = r == 0 ? me : id("p", (c + r) % peopleCount);
                record.caseId = qvCase.caseId;
                record.versionId = version.versionId;
                record.sender = r == 0;
                record.read = true;
                record.status = record.orgStatus = 1;
                record.received = version.published;
                store.set(QStringLiteral("versionusers/") + record.id, record.toJson());
            }
        }
    }
}

QCoro::Task<> search(QString text, qsizetype *found, bool *done)
{
    const QList<QVCase> cases = co_await DBServices::instance().userSearchQuery(
        QStringLiteral("me"), true, std::move(text));
    *found = cases.size();
    *done = true;
}

void timeSearch(const char *label, const QString &text, int runs)
{
    QList<double> samples;
    qsizetype found = 0;
    for (int run = 0; run < runs; ++run) {
        bool done = false;
        QElapsedTimer clock;
        clock.start();
        search(text, &found, &done);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        samples.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    out() << label << ": median " << QString::number(samples[samples.size() / 2], 'f', 1)
          << " ms, min " << QString::number(samples.first(), 'f', 1) << " ms over " << runs
          << " runs (" << found << " cases found)\n";
    out().flush();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QString error;
    if (!folder.isValid() || !backend::BackendApp::initializeForTesting(folder.path(), &error)) {
        out() << "backend app: " << error << '\n';
        return 1;
    }
    {
        QElapsedTimer clock;
        clock.start();
        const auto store = backend::DocumentStore::openShared(folder.path());
        fill(*store);
        out() << "filled " << caseCount << " cases in " << clock.elapsed() << " ms\n";
    }

    auto [native, module] = engine::BinaryMessenger::createPair();
    engine::PluginRegistrar registrar(QStringLiteral("database"), native.get());
    registerCloudDatabasePlugin(&registrar);
    client::ClientBinding::setMessenger(module.get());

    out() << "userSearchQuery over " << caseCount << " cases, " << versionsPerCase << " versions, "
          << documentsPerVersion << " documents and " << recipientsPerVersion
          << " recipients each (goal: under 200 ms)\n";
    timeSearch("  case keyword of every case", QStringLiteral("matter"), 3);
    timeSearch("  one case keyword", QStringLiteral("17"), 1);
    timeSearch("  document name", QStringLiteral("contract17_1"), 1);
    timeSearch("  a recipient's last name", QStringLiteral("last7"), 1);
    timeSearch("  no match (every recipient's user read)", QStringLiteral("nothing"), 1);

    client::ClientBinding::setMessenger(nullptr);
    backend::BackendApp::resetForTesting();
    return 0;
}
