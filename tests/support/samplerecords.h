#pragma once

#include <QString>
#include <QStringList>
#include <db_schema/qvcase.h>
#include <db_schema/qvuser.h>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <value/timestamp.h>

namespace qv::backend {
class DocumentStore;
}

namespace qv::test {

/// Records filled with plain sample values from the few fields that tests vary, and a way to
/// write them whole into the embedded store as another client would.
class SampleRecords
{
public:
    /// A Swiss, English-speaking user with "<id>@example.test" and no company, telephone or
    /// subscription.
    static QVUser user(const QString &id, const QString &firstName, const QString &lastName,
                       qv::Timestamp created);
    /// An open, unlocked case without versions.
    static QVCase caseRecord(const QString &id, const QString &name,
                             const QStringList &participants, qv::Timestamp created,
                             qv::Timestamp updated, const QStringList &keywords = {});
    static QVVersion version(const QString &id, const QString &caseId, qv::Timestamp published,
                             bool draft, const QStringList &participants, const QString &name,
                             const QStringList &keywords, const QString &note = {});
    /// A version's name and keywords taken from its author's name.
    static QVVersion authoredVersion(const QString &id, const QString &caseId,
                                     qv::Timestamp published, bool draft,
                                     const QStringList &participants, const QString &author,
                                     const QString &note = {});
    /// A recipient whose organisation status follows its own (a deleted one counts as sent).
    static QVVersionUser versionUser(const QString &id, const QString &caseId,
                                     const QString &versionId, const QString &userId, qint64 status,
                                     qv::Timestamp received, bool read, bool sender);
    /// A document without a storage reference whose organisation status follows its own as a
    /// recipient's does; callers that need another one set it afterwards.
    static QVVersionDocument document(const QString &id, const QString &caseId,
                                      const QString &versionId, qint64 status, const QString &name,
                                      const QString &extension, qint64 size, qv::Timestamp created,
                                      qv::Timestamp lastUpdated);

    /// Writes the record whole at its path and gives it back.
    static QVUser write(qv::backend::DocumentStore &store, const QVUser &user);
    static QVCase write(qv::backend::DocumentStore &store, const QVCase &qvCase);
    static QVVersion write(qv::backend::DocumentStore &store, const QVVersion &version);
    static QVVersionUser write(qv::backend::DocumentStore &store, const QVVersionUser &record);
    static QVVersionDocument write(qv::backend::DocumentStore &store,
                                   const QVVersionDocument &document);
};

} // namespace qv::test
