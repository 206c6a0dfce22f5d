#pragma once

#include "principal.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <backend/database/storeddocument.h>
#include <functional>
#include <optional>
#include <value/value.h>

namespace qv::server {

/// What a signed-in user, a guest's creator or the payment back end may read and write: one
/// table from collection to rule, checked for every read, query, live query, write and storage
/// object. Anything the table does not name (including the server's own "_" collections) is
/// refused.
class AccessRules
{
public:
    /// Reads one document for the checks that depend on another document (a case's
    /// participants, a customer's e-mail, who created a guest's account); nothing when missing.
    using DocumentReader = std::function<std::optional<ValueMap>(const QString &path)>;

    enum class Read
    {
        Anyone,          ///< also before sign-in
        SignedIn,        ///< any signed-in user
        Participant,     ///< the document's own "participants" hold the user
        CaseParticipant, ///< the case named by the document's "caseId" holds the user
        Customer,        ///< the customer document's "email" is the user's
        Service,         ///< the payment back end only
    };
    enum class Write
    {
        Nobody,
        Owner,           ///< the document id is the user's uid, or a guest's creator creates it
        CaseCreator,     ///< created with the user first in "participants", then by participants
        CaseParticipant, ///< the case named by "caseId" (before and after) holds the user
        Service,         ///< the payment back end only
    };
    struct Rule
    {
        /// Collection path with "*" for one document id, e.g. "products/*/prices".
        const char *collection;
        Read read;
        Write write;
    };

    /// The table itself.
    static const std::vector<Rule> &table();
    /// The rule of the collection that holds documents at collectionPath, if any.
    static const Rule *ruleFor(const QString &collectionPath);

    explicit AccessRules(DocumentReader reader);

    /// Whether principal may read the document at path with data (nothing when it is missing).
    bool mayRead(const Principal &principal, const QString &path,
                 const std::optional<ValueMap> &data) const;
    /// Whether principal may query collectionPath at all; the documents a query returns are then
    /// filtered through mayRead().
    bool mayQuery(const Principal &principal, const QString &collectionPath) const;
    /// Whether principal may change the document at path from before to after (nothing: missing
    /// before, or deleted after).
    bool mayWrite(const Principal &principal, const QString &path,
                  const std::optional<ValueMap> &before,
                  const std::optional<ValueMap> &after) const;
    /// Whether principal may upload, download or delete storage object name.
    bool mayUseObject(const Principal &principal, const QString &name) const;

    /// The fields of a document in collectionPath that mayRead() and readsToCheck() look at: a
    /// document given with only these of its fields is checked as the whole one is.
    static QStringList fieldsToCheck(const QString &collectionPath);
    /// The other documents that mayRead() reads to check documents, each once, so that they can
    /// be read together beforehand.
    static QStringList readsToCheck(const QList<backend::StoredDocument> &documents);

    /// Where the server notes which member created a guest's account ("_accountcreators/<uid>").
    static QString creatorPath(const QString &uid);

private:
    bool caseHolds(const QString &caseId, const Principal &principal) const;
    bool customerIs(const QString &customerId, const Principal &principal) const;

    DocumentReader m_reader;
    /// Whether a case holds a user, by case id and uid: a query's documents name few cases,
    /// each of them many times.
    mutable QHash<std::pair<QString, QString>, bool> m_caseHolds;
};

} // namespace qv::server
