/*
 * Implements the service test fixture. SetUp builds a fresh backend environment, a crash recorder
 * on its native messenger and a shared document store on its data folder, then pins the clock.
 * TearDown undoes these steps in reverse. The put helpers write whole sample records stamped with
 * startTime. The report helpers settle the recorder before reading or clearing it, so that reports
 * still in flight are counted.
 */
#include "services_fixture.h"

#include <samplerecords.h>

using qv::Timestamp;
using qv::Value;
using qv::ValueMap;
using qv::test::SampleRecords;

qv::Timestamp ServicesTest::startTime()
{
    // The time is built in local time, so the instant depends on the machine's time zone. Tests
    // compare against this function, never against a literal.
    return Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::LocalTime));
}

void ServicesTest::SetUp()
{
    m_env = std::make_unique<qv::test::BackendTestEnvironment>();
    m_recorder = std::make_unique<CrashRecorder>(m_env->nativeMessenger());
    m_store = qv::backend::DocumentStore::openShared(m_env->dataFolder());
    // Each reading returns the held value, then advances it by 1000 microseconds: the first call
    // gives startTime, the second startTime plus 1 ms. The counter lives in the lambda, so every
    // SetUp starts over.
    Clock::setSource([next = startTime()]() mutable {
        const Timestamp now = next;
        next = next.addMicroseconds(1000);
        return now;
    });
}

void ServicesTest::TearDown()
{
    // Steps run in reverse order of creation. The recorder's destructor uses the environment's
    // messenger, so the recorder must go before the environment.
    Clock::setSource({});
    m_store.reset();
    m_recorder.reset();
    m_env.reset();
}

ValueMap ServicesTest::stored(const QString &path)
{
    // A missing document gives its empty data here; use exists to tell the two apart.
    return m_store->get(path).data;
}

bool ServicesTest::exists(const QString &path)
{
    return m_store->get(path).exists;
}

QList<ValueMap> ServicesTest::where(const QString &collection, const QString &field,
                                    const Value &value)
{
    qv::backend::DocumentQuery query(collection);
    query.whereEqualTo(field, value);
    QList<ValueMap> result;
    for (const auto &document : m_store->query(query))
        result.append(document.data);
    return result;
}

QVCase ServicesTest::putCase(const QString &id, const QStringList &participants, bool open,
                             const QStringList &keywords)
{
    QVCase qvCase =
        SampleRecords::caseRecord(id, id, participants, startTime(), startTime(), keywords);
    qvCase.open = open;
    return SampleRecords::write(*m_store, qvCase);
}

QVVersion ServicesTest::putVersion(const QString &id, const QString &caseId, bool draft,
                                   const QStringList &participants, const QStringList &keywords)
{
    return SampleRecords::write(*m_store,
                                SampleRecords::version(id, caseId, startTime(), draft, participants,
                                                       keywords.join(QLatin1Char(' ')), keywords));
}

QVVersionUser ServicesTest::putVersionUser(const QString &id, const QString &caseId,
                                           const QString &versionId, const QString &userId,
                                           qint64 status, bool read, bool sender)
{
    return SampleRecords::write(*m_store,
                                SampleRecords::versionUser(id, caseId, versionId, userId, status,
                                                           startTime(), read, sender));
}

QVVersionDocument ServicesTest::putDocument(const QString &id, const QString &caseId,
                                            const QString &versionId, qint64 status, qint64 size,
                                            const QString &name, const QString &extension,
                                            qint64 orgStatus)
{
    QVVersionDocument document = SampleRecords::document(id, caseId, versionId, status, name,
                                                         extension, size, startTime(), startTime());
    // For example, case c1 and id d1 give the reference Root/c1/d1.
    document.reference = QStringLiteral("Root/") + caseId + QLatin1Char('/') + id;
    // A zero orgStatus is derived: status 4 gives 4, and any other status gives 1. So putDocument
    // with status 3 stores orgStatus 1.
    document.orgStatus = orgStatus != 0 ? orgStatus : (status == 4 ? 4 : 1);
    return SampleRecords::write(*m_store, document);
}

QVUser ServicesTest::putUser(const QString &id, const QString &firstName, const QString &lastName)
{
    return SampleRecords::write(*m_store,
                                SampleRecords::user(id, firstName, lastName, startTime()));
}

QStringList ServicesTest::reportLines()
{
    m_recorder->settle();
    return m_recorder->lines();
}

QStringList ServicesTest::reportTranscript()
{
    m_recorder->settle();
    return m_recorder->transcript();
}

void ServicesTest::clearReports()
{
    // Settling before clearing drops reports still in flight, so they cannot land after the clear
    // and be counted by the next check.
    m_recorder->settle();
    m_recorder->clear();
}
