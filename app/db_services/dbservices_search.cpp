#include "dbservices.h"
#include "searchtext.h"
#include "servicesupport_p.h"

#include <QHash>
#include <QSet>
#include <client/database/firestore.h>
#include <vector>

using namespace services_p;

namespace {

// Exact equality of the lower-cased texts: no trimming, no prefixes, no substrings. The word is
// lower-cased already. An ASCII text lower-cases letter by letter in place, so it is compared
// without making its lower-cased copy; any other text is lower-cased in full.
bool sameWord(const QString &stored, const QString &word)
{
    const qsizetype length = stored.size();
    const QChar *text = stored.constData();
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80)
            return SearchText::lower(stored) == word;
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        if (i >= word.size() || lower != word[i].unicode())
            return false;
    }
    return length == word.size();
}

bool anySameWord(const QStringList &stored, const QString &word)
{
    return std::any_of(stored.cbegin(), stored.cend(),
                       [&word](const QString &text) { return sameWord(text, word); });
}

// What the search reads of each record of a candidate. A record is still read whole by its
// kind's reader, so one that lacks its form fails the search, but only these fields are kept:
// the lists are thousands of records long and are moved about while they are put in order.

struct VersionWords
{
    QString caseId;
    QStringList keywords;

    static VersionWords fromJson(const qv::ValueMap &document)
    {
        QVVersion version = QVVersion::fromJson(document);
        return {std::move(version.caseId), std::move(version.keywords)};
    }
};

struct DocumentWords
{
    QString caseId;
    QString name;
    QString extension;

    static DocumentWords fromJson(const qv::ValueMap &document)
    {
        QVVersionDocument record = QVVersionDocument::fromJson(document);
        return {std::move(record.caseId), std::move(record.name), std::move(record.extension)};
    }
};

struct Recipient
{
    QString caseId;
    QString userId;

    static Recipient fromJson(const qv::ValueMap &document)
    {
        QVVersionUser record = QVVersionUser::fromJson(document);
        return {std::move(record.caseId), std::move(record.userId)};
    }
};

/// The records of collection whose case id is one of caseIds, as View reads them, grouped in
/// the order of caseIds. Failures reach the caller.
template<typename View>
QCoro::Task<QList<View>> readByCase(qv::client::Firestore *database, QString collection,
                                    QStringList caseIds)
{
    // One query per slice of distinct case ids in place of one per case; the records are then
    // put in the order of caseIds, each case's in the database's order, as one query per case
    // in turn gives them.
    constexpr qsizetype sliceSize = 500;
    QStringList distinct = caseIds;
    distinct.removeDuplicates();
    // All slices are asked for at once and taken in their order.
    std::vector<QCoro::Task<qv::client::QuerySnapshot>> slices;
    for (qsizetype from = 0; from < distinct.size(); from += sliceSize) {
        const QStringList slice = distinct.mid(from, sliceSize);
        slices.push_back(database->collection(collection)
                             .whereIn(QStringLiteral("caseId"), qv::Value(slice).toList())
                             .get());
    }
    QList<View> read;
    for (QCoro::Task<qv::client::QuerySnapshot> &slice : slices)
        read.append(readAll<View>(co_await std::move(slice)));
    QHash<QString, QList<qsizetype>> byCase;
    byCase.reserve(distinct.size());
    for (qsizetype i = 0; i < read.size(); ++i)
        byCase[read[i].caseId].append(i);
    const bool repeats = distinct.size() != caseIds.size();
    QList<View> records;
    records.reserve(read.size());
    for (const QString &caseId : std::as_const(caseIds)) {
        for (const qsizetype i : byCase.value(caseId)) {
            if (repeats)
                records.append(read[i]);
            else
                records.append(std::move(read[i]));
        }
    }
    co_return records;
}

} // namespace

QCoro::Task<QList<QVCase>> DBServices::userSearchQuery(QString userId, bool open, QString text)
{
    FailureReport report(QStringLiteral("userSearchQuery"), caughtIn("userSearchQuery"));
    report.setUserIdentifier(userId).addCustomKey(QStringLiteral("inputText"), text);
    const QStringList words = SearchText::words(text);
    try {
        const auto candidateQuery = m_database->collection(QStringLiteral("cases"))
                                        .whereArrayContains(QStringLiteral("participants"), userId)
                                        .whereEqualTo(QStringLiteral("open"), open);
        const auto candidateSnapshot = co_await candidateQuery.get();
        const QList<QVCase> candidates = readAll<QVCase>(candidateSnapshot);

        QStringList caseIds;
        caseIds.reserve(candidates.size());
        for (const QVCase &candidate : candidates)
            caseIds.append(candidate.caseId);
        // The three reads go out together: over a network each would otherwise wait for the
        // answer to the one before it.
        auto versionsRead =
            readByCase<VersionWords>(m_database, QStringLiteral("versions"), caseIds);
        auto versionUsersRead =
            readByCase<Recipient>(m_database, QStringLiteral("versionusers"), caseIds);
        auto documentsRead =
            readByCase<DocumentWords>(m_database, QStringLiteral("versiondocuments"), caseIds);
        const QList<VersionWords> versions = co_await std::move(versionsRead);
        const QList<Recipient> versionUsers = co_await std::move(versionUsersRead);
        const QList<DocumentWords> documents = co_await std::move(documentsRead);

        QStringList matched;
        // The people rule asks for every record whether its case matched already.
        QSet<QString> matchedSet;
        const auto match = [&matched, &matchedSet](const QString &caseId) {
            matched.append(caseId);
            matchedSet.insert(caseId);
        };
        // The users read in this search; none for a user without a document. A read that
        // failed is not remembered, so the next record of that user reads and reports again.
        QHash<QString, std::optional<QVUser>> people;
        for (const QString &word : std::as_const(words)) {
            for (const QVCase &candidate : candidates)
                if (anySameWord(candidate.keywords, word))
                    match(candidate.caseId);
            for (const VersionWords &version : std::as_const(versions))
                if (anySameWord(version.keywords, word))
                    match(version.caseId);
            for (const DocumentWords &document : std::as_const(documents))
                if (sameWord(document.name, word) || sameWord(document.extension, word))
                    match(document.caseId);
            for (const Recipient &versionUser : std::as_const(versionUsers)) {
                if (matchedSet.contains(versionUser.caseId) || versionUser.userId == userId)
                    continue;
                auto known = people.constFind(versionUser.userId);
                if (known == people.cend()) {
                    const auto snapshot =
                        co_await findOneById(QStringLiteral("users"), versionUser.userId);
                    if (!snapshot)
                        continue;
                    known = people.insert(versionUser.userId,
                                          snapshot->exists()
                                              ? std::optional(QVUser::fromJson(snapshot->data()))
                                              : std::nullopt);
                }
                if (*known &&
                    (sameWord((*known)->firstName, word) || sameWord((*known)->lastName, word)))
                    match(versionUser.caseId);
            }
        }
        matched.removeDuplicates();

        // A matched case is the candidate stored under its id, read already; only a case whose
        // id field names another document is read again.
        QHash<QString, const QVCase *> stored;
        const auto candidateDocuments = candidateSnapshot.docs();
        for (qsizetype i = 0; i < candidates.size(); ++i)
            if (candidateDocuments[i].id() == candidates[i].caseId)
                stored.insert(candidates[i].caseId, &candidates[i]);
        QList<QVCase> results;
        for (const QString &caseId : std::as_const(matched)) {
            if (const QVCase *candidate = stored.value(caseId)) {
                results.append(*candidate);
                continue;
            }
            const auto snapshot = co_await findOneById(QStringLiteral("cases"), caseId);
            if (!snapshot || !snapshot->exists())
                continue;
            results.append(QVCase::fromJson(snapshot->data()));
        }
        co_return results;
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return QList<QVCase>();
}
