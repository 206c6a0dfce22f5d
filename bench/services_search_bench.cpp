// Times the case search over a user's 1,000 cases with 5 versions, 3 documents and 3
// recipients each and checks its results against the search done one read after another.
//
// bench_services_search [folder]   on the embedded backend reached through the real channels,
//                                  against the sqlite3 shell running the reads the search needs;
//                                  keeps the records in folder (filled when empty)
// bench_services_search --server   through the remote transport to a quorvel-server over a
//                                  throwaway PostgreSQL, behind a relay that adds 1 ms to every
//                                  round trip; goal: each search under 1 s

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <backend/core/backendapp.h>
#include <backend/database/documentstore.h>
#include <backend/postgres/postgresdocumentstore.h>
#include <backendtestenvironment.h>
#include <client/auth/auth.h>
#include <client/core/clientbinding.h>
#include <client/database/firestore.h>
#include <ctime>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <db_services/dbservices.h>
#include <db_services/searchtext.h>
#include <engine/pluginregistrar.h>
#include <functional>
#include <latencyrelay.h>
#include <loaddeployment.h>
#include <plugins/database/databaseplugin.h>

using namespace qv;

namespace {

// These counts fix the data that fill writes and the work a search faces: 1,000 cases with 5
// versions each gives 5,000 versions, 15,000 document records and 15,000 recipient records.
constexpr int caseCount = 1000;
constexpr int versionsPerCase = 5;
constexpr int documentsPerVersion = 3;
constexpr int recipientsPerVersion = 3;
// The other users are shared among the cases: case c has p(c % 50) as participant and p((c + 1) %
// 50) and p((c + 2) % 50) as recipients, so each of the 50 appears in many cases.
constexpr int peopleCount = 50;
// Every case lives on a day of its own, about three years of work, as record times are parsed
// from their local-time texts on every read.
constexpr qint64 microsPerDay = 86'400'000'000;
const qv::Timestamp firstDay(1'640'995'200'000'000); // 2022-01-01T00:00:00Z

// One stream on stdout for all printing; timeSearch flushes it after each form so results appear
// as they are measured.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Joins the prefix and up to three numbers with underscores, a negative number meaning absent:
// id("d", 17, 4, 2) gives "d17_4_2" and id("case", 17) gives "case17".
QString id(const char *prefix, int a, int b = -1, int c = -1)
{
    QString result = QLatin1String(prefix) + QString::number(a);
    if (b >= 0)
        result += QLatin1Char('_') + QString::number(b);
    if (c >= 0)
        result += QLatin1Char('_') + QString::number(c);
    return result;
}

// Every text field gets a value, "-" where none matters, so no stored user has an empty field.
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

// me: the user whose cases these are.
void fill(backend::AbstractDocumentStore &store, const QString &me)
{
    // The searching user is written first; runEmbedded takes the presence of "users/me" as the
    // sign that a kept folder is already filled.
    store.set(QStringLiteral("users/") + me,
              person(me, QStringLiteral("Mia"), QStringLiteral("Self")).toJson());
    for (int p = 0; p < peopleCount; ++p)
        store.set(QStringLiteral("users/") + id("p", p),
                  person(id("p", p), id("First", p), id("Last", p)).toJson());

    // Case c's keywords are its name split at the space, "Matter 17" giving "Matter" and "17", so
    // the word "matter" can reach every case while "17" reaches case17 through its number.
    for (int c = 0; c < caseCount; ++c) {
        QVCase qvCase;
        qvCase.caseId = id("case", c);
        // Points at the highest version index, versionsPerCase - 1, that is "v17_4" for case 17.
        qvCase.lastVersion = id("v", c, versionsPerCase - 1);
        qvCase.name = QStringLiteral("Matter ") + QString::number(c);
        qvCase.keywords = qvCase.name.split(QLatin1Char(' '));
        qvCase.open = true;
        qvCase.lockOwner = QStringLiteral("-");
        // Every case has me as a participant, so the candidate query of a search by me returns all
        // 1,000 cases.
        qvCase.participants = QStringList{me, id("p", c % peopleCount)};
        // Case c lies c days after firstDay: case 999 is 999 days later.
        const qv::Timestamp day = firstDay.addMicroseconds(c * microsPerDay);
        qvCase.created = qvCase.updated = day;
        store.set(QStringLiteral("cases/") + qvCase.caseId, qvCase.toJson());
        for (int v = 0; v < versionsPerCase; ++v) {
            QVVersion version;
            version.versionId = id("v", c, v);
            version.caseId = qvCase.caseId;
            // All versions carry the searching user's own names, so a search for "mia" would match
            // by version keywords rather than by recipients.
            version.name = QStringLiteral("Mia Self");
            version.keywords = version.name.split(QLatin1Char(' '));
            version.participants = qvCase.participants;
            // 3'600'000'000 microseconds is one hour: version v is published v hours into its
            // case's day, and its documents and recipients take the same time.
            version.published = day.addMicroseconds(v * 3'600'000'000);
            store.set(QStringLiteral("versions/") + version.versionId, version.toJson());
            for (int d = 0; d < documentsPerVersion; ++d) {
                QVVersionDocument document;
                document.versionDocumentId = id("d", c, v, d);
                document.caseId = qvCase.caseId;
                document.versionId = version.versionId;
                // The name depends on the case and the document index only, so "contract17_1" is
                // the name of five records, one per version, all in case17.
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
                // Recipient 0 is the searching user and sender; the others are p((c + 1) % 50) and
                // p((c + 2) % 50), so p7 receives in the cases with c % 50 equal to 5 or 6.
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

// The search as it first was, one read after another: three queries per candidate case, a
// read of the user of every record it visits and a read of every result. The service's results
// must equal these; the users it reads are the user reads the floor needs.
template<typename Record>
QList<Record> readAll(const client::QuerySnapshot &snapshot)
{
    // Decodes every document of a query result into its record type, in the order the snapshot
    // lists them.
    QList<Record> records;
    for (const client::DocumentSnapshot &document : snapshot.docs())
        records.append(Record::fromJson(document.data()));
    return records;
}

// Every read is awaited before the next starts, so over the network its round trips in sequence
// are one for the candidates, three per candidate, one per user record visited and one per result.
QCoro::Task<QList<QVCase>> referenceSearch(QString userId, bool open, QString text,
                                           QSet<QString> *usersRead)
{
    // A stored text matches only when its lowered whole equals the word; there is no prefix or
    // substring match.
    const auto sameWord = [](const QString &stored, const QString &word) {
        return SearchText::lower(stored) == word;
    };
    const auto anySameWord = [&sameWord](const QStringList &stored, const QString &word) {
        return std::any_of(stored.cbegin(), stored.cend(),
                           [&](const QString &one) { return sameWord(one, word); });
    };
    client::Firestore *database = client::Firestore::instance();
    const auto byCase = [database](const char *collection, const QString &caseId) {
        return database->collection(QLatin1String(collection))
            .whereEqualTo(QStringLiteral("caseId"), caseId);
    };
    // Each word is tested on its own and a case matches when any word matches any of its records.
    const QStringList words = SearchText::words(text);
    // The candidates are the cases that list the user as participant and whose open flag equals
    // open; everything later is limited to them.
    const QList<QVCase> candidates =
        readAll<QVCase>(co_await database->collection(QStringLiteral("cases"))
                            .whereArrayContains(QStringLiteral("participants"), userId)
                            .whereEqualTo(QStringLiteral("open"), open)
                            .get());
    QList<QVVersion> versions;
    QList<QVVersionUser> versionUsers;
    QList<QVVersionDocument> documents;
    // Three queries per candidate, one after another: 3,000 reads for the 1,000 cases of this
    // data.
    for (const QVCase &candidate : candidates) {
        versions += readAll<QVVersion>(co_await byCase("versions", candidate.caseId).get());
        versionUsers +=
            readAll<QVVersionUser>(co_await byCase("versionusers", candidate.caseId).get());
        documents +=
            readAll<QVVersionDocument>(co_await byCase("versiondocuments", candidate.caseId).get());
    }
    // matched keeps the order in which cases first matched; matchedSet answers the membership test
    // of the user step without scanning the list.
    QStringList matched;
    QSet<QString> matchedSet;
    const auto matchWhere = [&matched, &matchedSet](const auto &records, const auto &test) {
        for (const auto &record : records) {
            if (!test(record))
                continue;
            matched.append(record.caseId);
            matchedSet.insert(record.caseId);
        }
    };
    // For each word the cases, versions and documents are tested first, so the user step below
    // skips every case they already matched.
    for (const QString &word : std::as_const(words)) {
        matchWhere(candidates, [&](const QVCase &c) { return anySameWord(c.keywords, word); });
        matchWhere(versions, [&](const QVVersion &v) { return anySameWord(v.keywords, word); });
        matchWhere(documents, [&](const QVVersionDocument &d) {
            return sameWord(d.name, word) || sameWord(d.extension, word);
        });
        for (const QVVersionUser &versionUser : std::as_const(versionUsers)) {
            // matchedSet keeps the matches of earlier words too, so a case matched once never
            // causes another user read; the searching user's own records are never looked up.
            if (matchedSet.contains(versionUser.caseId) || versionUser.userId == userId)
                continue;
            // Each visited record reads its user again, with no cache: for "nothing" that is 2
            // recipients × 5 versions × 1,000 cases = 10,000 reads, while usersRead holds at most
            // the 50 distinct people the floor reads once.
            usersRead->insert(versionUser.userId);
            const client::DocumentSnapshot snapshot =
                co_await database->collection(QStringLiteral("users"))
                    .doc(versionUser.userId)
                    .get();
            // A recipient whose user record is missing cannot match and is passed over.
            if (!snapshot.exists())
                continue;
            const QVUser person = QVUser::fromJson(snapshot.data());
            if (sameWord(person.firstName, word) || sameWord(person.lastName, word)) {
                matched.append(versionUser.caseId);
                matchedSet.insert(versionUser.caseId);
            }
        }
    }
    // removeDuplicates keeps the first occurrence, so results follow the order of first match.
    matched.removeDuplicates();
    QList<QVCase> results;
    // Each matched case is read again by id, a read per result, rather than taken from the
    // candidates.
    for (const QString &caseId : std::as_const(matched)) {
        const client::DocumentSnapshot snapshot =
            co_await database->collection(QStringLiteral("cases")).doc(caseId).get();
        if (snapshot.exists())
            results.append(QVCase::fromJson(snapshot.data()));
    }
    co_return results;
}

// The result of one search run; done is set last, and timed pumps events until it turns true.
struct Outcome
{
    QList<QVCase> cases;
    QSet<QString> usersRead;
    bool done = false;
};

// Searches open cases only, as reference does, so both run on the same candidates.
QCoro::Task<> search(QString userId, QString text, Outcome *outcome)
{
    outcome->cases =
        co_await DBServices::instance().userSearchQuery(std::move(userId), true, std::move(text));
    outcome->done = true;
}

QCoro::Task<> reference(QString userId, QString text, Outcome *outcome)
{
    // A failed reference search is printed and still sets done, leaving cases empty, so timed's
    // loop ends and the comparison reports a difference instead of hanging.
    try {
        outcome->cases =
            co_await referenceSearch(std::move(userId), true, std::move(text), &outcome->usersRead);
    } catch (const std::exception &error) {
        out() << "reference search failed: " << error.what() << '\n';
    }
    outcome->done = true;
}

// Wall and processor time of one run, and the round trips in sequence that it waited for
// when it ran over the network.
struct Times
{
    double wall = 0;
    double cpu = 0;
    qint64 roundTrips = 0;
};

// Processor time of the whole process, all threads, in milliseconds.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Where the searches run: the embedded backend, with the file the sqlite3 floor reads, or a
// server behind the relay that adds the latency.
struct Target
{
    QString userId;
    QString floorFile;
    const bench::LatencyRelay *relay = nullptr;
};

// start runs the coroutine up to its first suspension; the loop then pumps events until the
// coroutine sets done, and round trips are the relay's turn count after minus before.
Times timed(const std::function<QCoro::Task<>(Outcome *)> &start, Outcome *outcome,
            const Target &target)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuMs();
    const qint64 turns = target.relay ? target.relay->turns() : 0;
    start(outcome);
    if (target.relay) {
        // The answers come from another process: wait for them without spinning, so that the
        // processor time is this process's own work.
        while (!outcome->done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    } else {
        // In process there is local work to keep moving, so events are processed in slices of at
        // most 5 ms.
        while (!outcome->done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Wall time from the elapsed nanoseconds, in milliseconds; round trips stay 0 without a relay.
    return {clock.nsecsElapsed() / 1e6, cpuMs() - cpu,
            target.relay ? target.relay->turns() - turns : 0};
}

// Takes the upper middle of an even count; the list must not be empty, and callers pass 3 or 5
// samples.
double median(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Writes the bytes as an SQL blob literal, X'…'.
QByteArray hex(const QByteArray &bytes)
{
    return "X'" + bytes.toHex() + '\'';
}

// The index key of a short text, as the store's field index writes it.
QByteArray textKey(const QString &text)
{
    // The text's UTF-8 bytes behind an 's' byte, as a blob literal: "me" gives X'736d65'.
    return hex('s' + text.toUtf8());
}

// One statement that joins the field index to the documents on collection and id and returns the
// documents whose field has one of the given keys, in document id order; kind goes into the
// statement as the number passed.
QByteArray lookUp(const char *collection, const char *field, int kind, const QByteArray &values)
{
    return QByteArray(
               "SELECT d.id, d.data FROM field_index AS f CROSS JOIN documents AS d"
               " ON d.collection = f.collection AND d.id = f.doc_id WHERE f.collection = '") +
           collection + "' AND f.field = '" + field + "' AND f.kind = " + QByteArray::number(kind) +
           " AND f.value IN (" + values + ") ORDER BY f.doc_id;\n";
}

// The statements a search cannot do without: the candidate cases, their versions, recipients
// and documents in one read each, and each user it looks at once.
QByteArray neededReads(const QSet<QString> &usersRead)
{
    // All 1,000 case keys in one IN list, so each child collection is read with a single statement
    // rather than one per case.
    QByteArray caseKeys;
    for (int c = 0; c < caseCount; ++c)
        caseKeys += (c ? "," : "") + textKey(id("case", c));
    // The user key is "me", the id runEmbedded fills and searches with; the floor is built only
    // for that run.
    QByteArray sql = lookUp("cases", "participants", 1, textKey(QStringLiteral("me")));
    for (const char *collection : {"versions", "versionusers", "versiondocuments"})
        sql += lookUp(collection, "caseId", 0, caseKeys);
    // One read per distinct user, where the reference read each user once per visited record.
    for (const QString &user : usersRead)
        sql += "SELECT data FROM documents WHERE collection = 'users' AND id = '" + user.toUtf8() +
               "';\n";
    return sql;
}

// The sqlite3 shell's own timing of the script's statements (its start-up not counted), the
// median of a few runs; processor time as well as wall time, as these machines are shared.
Times sqliteFloor(const QString &file, const QByteArray &script)
{
    // Five runs of the shell, each started afresh on the same file; their median is the third of
    // the sorted times.
    QList<double> wall;
    QList<double> cpu;
    for (int run = 0; run < 5; ++run) {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file});
        // ".timer on" makes the shell print a Run Time line after each statement, and "/dev/null"
        // as output keeps the rows themselves out of standard output.
        shell.write(".timer on\n.output /dev/null\n" + script);
        shell.closeWriteChannel();
        shell.waitForFinished(-1);
        // "Run Time: real 0.002 user 0.001612 sys 0.000000"
        Times sum;
        // A timing line splits into eight words, "Run", "Time:", "real", its seconds, "user", its
        // seconds, "sys", its seconds; real time is word 3, and user plus system time gives the
        // processor time, summed over all statements.
        for (const QByteArray &line : shell.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.simplified().split(' ');
            if (words.size() == 8 && words[0] == "Run") {
                sum.wall += words[3].toDouble() * 1e3;
                sum.cpu += (words[5].toDouble() + words[7].toDouble()) * 1e3;
            }
        }
        wall.append(sum.wall);
        cpu.append(sum.cpu);
    }
    // The floor has no round trips; that member stays 0.
    return {median(wall), median(cpu)};
}

QString ms(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ms");
}

// Ratios divide this search's time by the floor's, so 1.5 means half again as long as the reads
// alone.
void printAgainstFloor(const Times &now, const Times &before, const Times &floor)
{
    out() << "    wall: " << ms(now.wall) << " (unoptimised " << ms(before.wall)
          << "), sqlite3 floor " << ms(floor.wall) << ", ratio "
          << QString::number(now.wall / floor.wall, 'f', 2) << "\n    processor: " << ms(now.cpu)
          << " (unoptimised " << ms(before.cpu) << "), sqlite3 floor " << ms(floor.cpu)
          << ", ratio " << QString::number(now.cpu / floor.cpu, 'f', 2) << '\n';
}

void printOverNetwork(const Times &now, const Times &before)
{
    // The goal is checked against the median wall time; round trips are shown from both searches
    // side by side.
    out() << "    wall: " << ms(now.wall) << " (unoptimised " << ms(before.wall)
          << "), under 1 s: " << (now.wall < 1000 ? "yes" : "NO")
          << "\n    round trips in sequence: " << now.roundTrips << " (unoptimised "
          << before.roundTrips << ")\n    processor: " << ms(now.cpu) << " (unoptimised "
          << ms(before.cpu) << ")\n";
}

void timeSearch(const char *label, const QString &text, const Target &target)
{
    // One reference run gives the expected result and its timing, then the service runs three
    // times and its medians are reported.
    constexpr int runs = 3;
    Outcome expected;
    const Times before =
        timed([&](Outcome *o) { return reference(target.userId, text, o); }, &expected, target);
    QList<double> wall;
    QList<double> cpu;
    Outcome found;
    qint64 roundTrips = 0;
    for (int run = 0; run < runs; ++run) {
        // A fresh Outcome clears done, without which timed would return at once on the second run.
        found = Outcome();
        const Times one =
            timed([&](Outcome *o) { return search(target.userId, text, o); }, &found, target);
        wall.append(one.wall);
        cpu.append(one.cpu);
        // Round trips are taken from the last run only.
        roundTrips = one.roundTrips;
    }
    const Times now{median(wall), median(cpu), roundTrips};
    // List equality compares order as well, so the service must return the cases in the
    // reference's order of first match.
    out() << label << ": " << found.cases.size() << " cases, "
          << (found.cases == expected.cases ? "equal to" : "DIFFERENT FROM")
          << " the unoptimised search\n";
    if (target.relay)
        printOverNetwork(now, before);
    else
        printAgainstFloor(now, before,
                          sqliteFloor(target.floorFile, neededReads(expected.usersRead)));
    out().flush();
}

void timeForms(const Target &target)
{
    // The five forms: a word matching every case, one case's number, a document name found in
    // case17, a last name found through recipients, and a word that matches nothing.
    timeSearch("  case keyword of every case", QStringLiteral("matter"), target);
    timeSearch("  one case keyword", QStringLiteral("17"), target);
    timeSearch("  document name", QStringLiteral("contract17_1"), target);
    timeSearch("  a recipient's last name", QStringLiteral("last7"), target);
    timeSearch("  no match (every recipient's user read)", QStringLiteral("nothing"), target);
}

void printHeading(const char *where, const char *goal)
{
    out() << "userSearchQuery over " << caseCount << " cases, " << versionsPerCase << " versions, "
          << documentsPerVersion << " documents and " << recipientsPerVersion << " recipients each"
          << where << " (goal: " << goal << ")\n";
}

int runEmbedded(const QString &keptFolder)
{
    // An optional folder keeps the filled records for the next run.
    QTemporaryDir temporary;
    // Without a kept folder the temporary one is used; an empty path there means the temporary
    // folder could not be made, which is reported like a failed start.
    const QString folder = keptFolder.isEmpty() ? temporary.path() : keptFolder;
    QString error;
    if (folder.isEmpty() || !backend::BackendApp::initializeForTesting(folder, &error)) {
        out() << "backend app: " << error << '\n';
        return 1;
    }
    // The store is filled only when "users/me" is missing, so a kept folder is filled on its first
    // run and reused after.
    if (const auto store = backend::DocumentStore::openShared(folder);
        !store->get(QStringLiteral("users/me")).exists) {
        QElapsedTimer clock;
        clock.start();
        fill(*store, QStringLiteral("me"));
        out() << "filled " << caseCount << " cases in " << clock.elapsed() << " ms\n";
    }

    // The searches reach the backend through this messenger pair: the database plugin registers on
    // one end and the client binding talks through the other.
    auto [native, module] = engine::BinaryMessenger::createPair();
    engine::PluginRegistrar registrar(QStringLiteral("database"), native.get());
    registerCloudDatabasePlugin(&registrar);
    client::ClientBinding::setMessenger(module.get());

    printHeading("", "at most 1.5 times the floor and under 200 ms");
    // A floor file and no relay select the in-process loop in timed and the floor comparison in
    // timeSearch.
    timeForms({QStringLiteral("me"), backend::DocumentStore::fileName(folder), nullptr});

    // The client's messenger is cleared before the backend is reset, while both ends of the pair
    // are still alive.
    client::ClientBinding::setMessenger(nullptr);
    backend::BackendApp::resetForTesting();
    return 0;
}

// Added to what the client sends, none to what the server sends: 1 ms more for every round trip.
constexpr std::chrono::milliseconds requestLatency(1);

int runOnServer()
{
    // The bench times reads only: its cluster need not flush every commit.
    bench::LoadDeployment shared(QStringLiteral(QV_SERVER_PROGRAM),
                                 test::PostgresCluster::Durability::Throwaway);
    if (!shared.start() || !shared.startServers(1)) {
        out() << "shared deployment: " << shared.error() << '\n';
        return 1;
    }
    // The relay listens on a port of its own and forwards to the first server; a port of 0 means
    // it could not listen.
    const bench::LatencyRelay relay(shared.ports().constFirst(), requestLatency);
    if (relay.port() == 0) {
        out() << "the relay cannot listen\n";
        return 1;
    }
    test::BackendTestEnvironment::Options options;
    // The client is pointed at the relay's port, not the server's, so every request takes the
    // added latency.
    options.adjustSettings = [&](deployment::DeploymentSettings &settings) {
        settings.backendKind = deployment::DeploymentSettings::serverBackendKind();
        settings.serverUrl = QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(relay.port()));
        settings.serverCaFile = shared.certificateFile();
    };
    test::BackendTestEnvironment environment(options);
    QString me;
    try {
        // Signing up gives the uid that the data is filled for and the searches run as.
        me = test::BackendTestEnvironment::await(
                 client::Auth::instance().createUserWithEmailAndPassword(
                     QStringLiteral("mia@example.test"), QStringLiteral("bench-secret1")))
                 .uid;
        // Straight into the server's store: the other people's records are theirs to write.
        QElapsedTimer clock;
        clock.start();
        // Writing to the server's database directly lets fill store records owned by other people.
        fill(*backend::PostgresDocumentStore::open(shared.database()), me);
        out() << "filled " << caseCount << " cases in " << clock.elapsed() << " ms\n";
    } catch (const std::exception &error) {
        out() << "sign-up or fill failed: " << error.what() << '\n';
        return 1;
    }

    printHeading(" through a quorvel-server over PostgreSQL, 1 ms added to every round trip",
                 "under 1 s");
    // No floor file and a relay select the waiting loop in timed and the round-trip report.
    timeForms({me, {}, &relay});
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // With no argument the value is empty and a temporary folder is used; any argument other than
    // --server is taken as the folder to keep.
    const QString argument = QCoreApplication::arguments().value(1);
    if (argument == QLatin1String("--server"))
        return runOnServer();
    return runEmbedded(argument);
}
