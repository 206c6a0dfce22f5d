#include "dbservices.h"
#include "searchtext.h"
#include "servicesupport_p.h"

#include <QSet>
#include <client/database/firestore.h>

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

        QList<QVVersion> versions;
        QList<QVVersionUser> versionUsers;
        QList<QVVersionDocument> documents;
        for (const QVCase &candidate : candidates) {
            const auto versionQuery = m_database->collection(QStringLiteral("versions"))
                                          .whereEqualTo(QStringLiteral("caseId"), candidate.caseId);
            versions += readAll<QVVersion>(co_await versionQuery.get());
            const auto userQuery = m_database->collection(QStringLiteral("versionusers"))
                                       .whereEqualTo(QStringLiteral("caseId"), candidate.caseId);
            versionUsers += readAll<QVVersionUser>(co_await userQuery.get());
            const auto documentQuery =
                m_database->collection(QStringLiteral("versiondocuments"))
                    .whereEqualTo(QStringLiteral("caseId"), candidate.caseId);
            documents += readAll<QVVersionDocument>(co_await documentQuery.get());
        }

        QStringList matched;
        // The people rule asks for every record whether its case matched already.
        QSet<QString> matchedSet;
        const auto match = [&matched, &matchedSet](const QString &caseId) {
            matched.append(caseId);
            matchedSet.insert(caseId);
        };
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
                const auto snapshot =
                    co_await findOneById(QStringLiteral("users"), versionUser.userId);
                if (!snapshot || !snapshot->exists())
                    continue;
                const QVUser person = QVUser::fromJson(snapshot->data());
                if (sameWord(person.firstName, word) || sameWord(person.lastName, word))
                    match(versionUser.caseId);
            }
        }
        matched.removeDuplicates();

        QList<QVCase> results;
        for (const QString &caseId : std::as_const(matched)) {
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
