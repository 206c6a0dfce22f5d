#include "services_fixture.h"

#include <db_schema/nonemarker.h>

using qv::Timestamp;
using qv::Value;
using qv::ValueMap;

qv::Timestamp ServicesTest::startTime()
{
    return Timestamp::fromDateTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::LocalTime));
}

void ServicesTest::SetUp()
{
    m_env = std::make_unique<qv::test::BackendTestEnvironment>();
    m_recorder = std::make_unique<CrashRecorder>(m_env->nativeMessenger());
    m_store = qv::backend::DocumentStore::openShared(m_env->dataFolder());
    Clock::setSource([next = startTime()]() mutable {
        const Timestamp now = next;
        next = next.addMicroseconds(1000);
        return now;
    });
}

void ServicesTest::TearDown()
{
    Clock::setSource({});
    m_store.reset();
    m_recorder.reset();
    m_env.reset();
}

ValueMap ServicesTest::stored(const QString &path)
{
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
    QVCase qvCase;
    qvCase.caseId = id;
    qvCase.lastVersion = noneMarker;
    qvCase.name = id;
    qvCase.keywords = keywords;
    qvCase.created = startTime();
    qvCase.updated = startTime();
    qvCase.open = open;
    qvCase.lockOwner = noneMarker;
    qvCase.participants = participants;
    put(QStringLiteral("cases/") + id, qvCase.toJson());
    return qvCase;
}

QVVersion ServicesTest::putVersion(const QString &id, const QString &caseId, bool draft,
                                   const QStringList &participants, const QStringList &keywords)
{
    QVVersion version;
    version.versionId = id;
    version.caseId = caseId;
    version.published = startTime();
    version.name = keywords.join(QLatin1Char(' '));
    version.keywords = keywords;
    version.draft = draft;
    version.participants = participants;
    put(QStringLiteral("versions/") + id, version.toJson());
    return version;
}

QVVersionUser ServicesTest::putVersionUser(const QString &id, const QString &caseId,
                                           const QString &versionId, const QString &userId,
                                           qint64 status, bool read, bool sender)
{
    QVVersionUser record;
    record.id = id;
    record.userId = userId;
    record.caseId = caseId;
    record.versionId = versionId;
    record.sender = sender;
    record.received = startTime();
    record.read = read;
    record.status = status;
    record.orgStatus = status == 3 ? 1 : status;
    put(QStringLiteral("versionusers/") + id, record.toJson());
    return record;
}

QVVersionDocument ServicesTest::putDocument(const QString &id, const QString &caseId,
                                            const QString &versionId, qint64 status, qint64 size,
                                            const QString &name, const QString &extension,
                                            qint64 orgStatus)
{
    QVVersionDocument document;
    document.versionDocumentId = id;
    document.caseId = caseId;
    document.versionId = versionId;
    document.name = name;
    document.extension = extension;
    document.reference = QStringLiteral("Root/") + caseId + QLatin1Char('/') + id;
    document.created = startTime();
    document.lastUpdated = startTime();
    document.size = size;
    document.origin = id;
    document.status = status;
    document.orgStatus = orgStatus != 0 ? orgStatus : (status == 4 ? 4 : 1);
    put(QStringLiteral("versiondocuments/") + id, document.toJson());
    return document;
}

QVUser ServicesTest::putUser(const QString &id, const QString &firstName, const QString &lastName)
{
    QVUser user;
    user.userId = id;
    user.created = startTime();
    user.lastLogin = startTime();
    user.firstName = firstName;
    user.lastName = lastName;
    user.country = QStringLiteral("CH");
    user.email = id + QStringLiteral("@example.test");
    user.company = noneMarker;
    user.telephone = noneMarker;
    user.stripeId = noneMarker;
    user.productId = noneMarker;
    user.subscriptionId = noneMarker;
    user.language = QStringLiteral("en");
    put(QStringLiteral("users/") + id, user.toJson());
    return user;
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
    m_recorder->settle();
    m_recorder->clear();
}
