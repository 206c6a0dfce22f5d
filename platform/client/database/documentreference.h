#pragma once

#include "documentsnapshot.h"

#include <QCoroTask>
#include <QString>
#include <value/value.h>

namespace qv::client {

class CollectionReference;

/// A document by path ("cases/abc"). The path is checked by the database when a call is
/// made: an invalid one fails that call with "invalid-argument".
///
/// Every call throws BackendError("database", code, message) on failure, "unavailable" when
/// the database cannot be reached.
class DocumentReference
{
public:
    explicit DocumentReference(QString path);

    /// The last segment of the path.
    QString id() const;
    const QString &path() const { return m_path; }
    /// A subcollection of this document.
    CollectionReference collection(const QString &path) const;

    /// Writes the whole document, creating or replacing it.
    QCoro::Task<void> set(const ValueMap &data) const;
    /// Replaces the given top-level fields and keeps the others; fails with "not-found" when
    /// the document does not exist. Timestamps are stored as the database's native time.
    QCoro::Task<void> update(const ValueMap &data) const;
    /// Deletes the document; deleting a missing document succeeds.
    QCoro::Task<void> remove() const;
    /// Reads the document once; a missing document gives a snapshot whose exists() is false.
    QCoro::Task<DocumentSnapshot> get() const;

    friend bool operator==(const DocumentReference &, const DocumentReference &) = default;

private:
    QString m_path;
};

} // namespace qv::client
