/*
 * Finds the nearest older counterpart by sorting the case's versions newest first. It then fetches
 * each older version's records in turn until one matches.
 */
#include "counterpartsearch.h"

#include "documentactionservices.h"

#include <algorithm>
#include <db_schema/changestatus.h>

QList<QVVersion> CounterpartSearch::newestFirst(QList<QVVersion> versions)
{
    // The sort is stable, so versions with equal times keep their input order: A(3), B(5), C(5)
    // becomes B, C, A.
    std::stable_sort(versions.begin(), versions.end(), [](const QVVersion &a, const QVVersion &b) {
        return a.published > b.published;
    });
    return versions;
}

QCoro::Task<std::optional<Counterpart>> CounterpartSearch::find(DocumentActionServices *services,
                                                                QString caseId,
                                                                QString selectedVersionId,
                                                                QString origin)
{
    const QList<QVVersion> versions =
        newestFirst(co_await services->findManyVersionsBycaseId(caseId));
    bool older = false;
    for (const QVVersion &version : versions) {
        if (!older) {
            // The flag turns on at the selected version, and continue skips that version itself
            // along with every newer one.
            older = version.versionId == selectedVersionId;
            continue;
        }
        const QList<QVVersionDocument> documents =
            co_await services->findManyVersionDocuments(version.versionId);
        for (const QVVersionDocument &document : documents) {
            if (document.origin == origin && document.status != ChangeStatus::removed)
                co_return Counterpart{version, document};
        }
    }
    co_return std::nullopt;
}
