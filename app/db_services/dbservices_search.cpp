#include "dbservices.h"
#include "searchtext.h"
#include "servicesupport_p.h"

#include <QHash>
#include <QSet>
#include <client/database/firestore.h>
#include <vector>

using namespace services_p;

namespace {

// Exact equality of the lower-cased texts: no trimming, no prefixes, no substrings.
bool sameWord(const QString &stored, const QString &word)
{
    return SearchText::lower(stored) == word;
}

bool anySameWord(const QStringList &stored, const QString &word)
{
    return std::any_of(stored.cbegin(), stored.cend(),
                       [&word](const QString &text) { return sameWord(text, word); });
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
        for (const QVCase &candidate : candidates)
            caseIds.append(candidate.caseId);
        // The three reads go out together: over a network each would otherwise wait for the
        // answer to the one before it.
        auto versionsRead = readByCase<QVVersion>(QStringLiteral("versions"), caseIds);
        auto versionUsersRead = readByCase<QVVersionUser>(QStringLiteral("versionusers"), caseIds);
        auto documentsRead =
            readByCase<QVVersionDocument>(QStringLiteral("versiondocuments"), caseIds);
        const QList<QVVersion> versions = co_await std::move(versionsRead);
        const QList<QVVersionUser> versionUsers = co_await std::move(versionUsersRead);
        const QList<QVVersionDocument> documents = co_await std::move(documentsRead);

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
            for (const QVVersion &version : std::as_const(versions))
                if (anySameWord(version.keywords, word))
                    match(version.caseId);
            for (const QVVersionDocument &document : std::as_const(documents))
                if (sameWord(document.name, word) || sameWord(document.extension, word))
                    match(document.caseId);
            for (const QVVersionUser &versionUser : std::as_const(versionUsers)) {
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

template<typename Record>
QCoro::Task<QList<Record>> DBServices::readByCase(QString collection, QStringList caseIds)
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
        slices.push_back(m_database->collection(collection)
                             .whereIn(QStringLiteral("caseId"), qv::Value(slice).toList())
                             .get());
    }
    QList<Record> read;
    for (QCoro::Task<qv::client::QuerySnapshot> &slice : slices)
        read.append(readAll<Record>(co_await std::move(slice)));
    // Records are large: they are placed by index and moved, unless a case id repeats.
    QHash<QString, QList<qsizetype>> byCase;
    byCase.reserve(distinct.size());
    for (qsizetype i = 0; i < read.size(); ++i)
        byCase[read[i].caseId].append(i);
    const bool repeats = distinct.size() != caseIds.size();
    QList<Record> records;
    records.reserve(repeats ? 0 : read.size());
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
