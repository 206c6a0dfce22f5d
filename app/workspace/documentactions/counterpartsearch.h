#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <db_schema/qvversion.h>
#include <db_schema/qvversiondocument.h>
#include <optional>

class DocumentActionServices;

/// A document's counterpart: the live record of the same lineage in an older version.
struct Counterpart
{
    QVVersion version;
    QVVersionDocument document;
};

/// Finds the nearest older record of a document's lineage among every version of its case.
class CounterpartSearch
{
public:
    /// The versions ordered by publication time, newest first (equal times keep their order).
    static QList<QVVersion> newestFirst(QList<QVVersion> versions);

    /// Walks the case's versions newest first, passes over every version up to and including
    /// selectedVersionId, and in each older one takes the first record whose origin is origin
    /// and that is not removed. Nothing when no older version holds one (also when
    /// selectedVersionId is not among the versions). services must outlive
    /// the call.
    static QCoro::Task<std::optional<Counterpart>> find(DocumentActionServices *services,
                                                        QString caseId, QString selectedVersionId,
                                                        QString origin);
};
