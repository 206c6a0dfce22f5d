/*
 * Builds schema records for tests, filling the fields tests don't vary with fixed values, and
 * stores them in a DocumentStore. The builders only return values; each write() stores a record's
 * JSON under its collection prefix plus its id ("users/", "cases/", "versions/", "versionusers/",
 * "versiondocuments/") and returns the same record, so a test can build, write and keep it in one
 * expression. authoredVersion() derives its name and keywords from the author and defers to
 * version().
 */
#include "samplerecords.h"

#include <backend/database/documentstore.h>
#include <db_schema/nonemarker.h>

namespace qv::test {

QVUser SampleRecords::user(const QString &id, const QString &firstName, const QString &lastName,
                           qv::Timestamp created)
{
    QVUser user;
    user.userId = id;
    // Both timestamps come from created, so a sample user has its last login at creation.
    user.created = created;
    user.lastLogin = created;
    user.firstName = firstName;
    user.lastName = lastName;
    user.country = QStringLiteral("CH");
    user.email = id + QStringLiteral("@example.test");
    // The optional fields hold noneMarker rather than staying empty.
    user.company = noneMarker;
    user.telephone = noneMarker;
    user.stripeId = noneMarker;
    user.productId = noneMarker;
    user.subscriptionId = noneMarker;
    user.language = QStringLiteral("en");
    return user;
}

QVCase SampleRecords::caseRecord(const QString &id, const QString &name,
                                 const QStringList &participants, qv::Timestamp created,
                                 qv::Timestamp updated, const QStringList &keywords)
{
    QVCase qvCase;
    qvCase.caseId = id;
    // lastVersion and lockOwner hold noneMarker.
    qvCase.lastVersion = noneMarker;
    qvCase.name = name;
    qvCase.keywords = keywords;
    qvCase.created = created;
    qvCase.updated = updated;
    // Sample cases are always open.
    qvCase.open = true;
    qvCase.lockOwner = noneMarker;
    qvCase.participants = participants;
    return qvCase;
}

QVVersion SampleRecords::version(const QString &id, const QString &caseId, qv::Timestamp published,
                                 bool draft, const QStringList &participants, const QString &name,
                                 const QStringList &keywords, const QString &note)
{
    // Fields not set below keep QVVersion's defaults.
    QVVersion version;
    version.versionId = id;
    version.caseId = caseId;
    version.published = published;
    version.name = name;
    version.note = note;
    version.keywords = keywords;
    version.draft = draft;
    version.participants = participants;
    return version;
}

QVVersion SampleRecords::authoredVersion(const QString &id, const QString &caseId,
                                         qv::Timestamp published, bool draft,
                                         const QStringList &participants, const QString &author,
                                         const QString &note)
{
    // The author's name becomes the version's name and is split on single spaces into keywords:
    // "Ada Test" gives ["Ada", "Test"]; a double space would leave an empty keyword.
    return version(id, caseId, published, draft, participants, author,
                   author.split(QLatin1Char(' ')), note);
}

QVVersionUser SampleRecords::versionUser(const QString &id, const QString &caseId,
                                         const QString &versionId, const QString &userId,
                                         qint64 status, qv::Timestamp received, bool read,
                                         bool sender)
{
    QVVersionUser record;
    record.id = id;
    record.userId = userId;
    record.caseId = caseId;
    record.versionId = versionId;
    record.sender = sender;
    record.received = received;
    record.read = read;
    record.status = status;
    // Status 3 gives organisation status 1; every other status is copied, so 2 gives 2 and 0 gives
    // 0.
    record.orgStatus = status == 3 ? 1 : status;
    return record;
}

QVVersionDocument SampleRecords::document(const QString &id, const QString &caseId,
                                          const QString &versionId, qint64 status,
                                          const QString &name, const QString &extension,
                                          qint64 size, qv::Timestamp created,
                                          qv::Timestamp lastUpdated)
{
    QVVersionDocument document;
    document.versionDocumentId = id;
    document.caseId = caseId;
    document.versionId = versionId;
    document.name = name;
    document.extension = extension;
    document.reference = noneMarker;
    document.created = created;
    document.lastUpdated = lastUpdated;
    document.size = size;
    // origin holds the record's own id.
    document.origin = id;
    document.status = status;
    // The same mapping as in versionUser(): 3 becomes 1, other values pass through.
    document.orgStatus = status == 3 ? 1 : status;
    return document;
}

QVUser SampleRecords::write(qv::backend::DocumentStore &store, const QVUser &user)
{
    // The path is the collection prefix plus the record's id, so two records with the same id go
    // to the same path.
    store.set(QStringLiteral("users/") + user.userId, user.toJson());
    return user;
}

QVCase SampleRecords::write(qv::backend::DocumentStore &store, const QVCase &qvCase)
{
    store.set(QStringLiteral("cases/") + qvCase.caseId, qvCase.toJson());
    return qvCase;
}

QVVersion SampleRecords::write(qv::backend::DocumentStore &store, const QVVersion &version)
{
    store.set(QStringLiteral("versions/") + version.versionId, version.toJson());
    return version;
}

QVVersionUser SampleRecords::write(qv::backend::DocumentStore &store, const QVVersionUser &record)
{
    store.set(QStringLiteral("versionusers/") + record.id, record.toJson());
    return record;
}

QVVersionDocument SampleRecords::write(qv::backend::DocumentStore &store,
                                       const QVVersionDocument &document)
{
    // Keyed by versionDocumentId, not by the origin field.
    store.set(QStringLiteral("versiondocuments/") + document.versionDocumentId, document.toJson());
    return document;
}

} // namespace qv::test
