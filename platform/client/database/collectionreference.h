#pragma once

#include "documentreference.h"
#include "query.h"

namespace qv::client {

/// A collection or subcollection by path ("cases", "customers/c1/subscriptions"), and the
/// query of all its documents.
class CollectionReference : public Query
{
public:
    explicit CollectionReference(QString path);

    /// The last segment of the path.
    QString id() const;
    const QString &path() const { return collectionPath(); }

    /// A reference to a new document with a generated id (20 characters of A-Z, a-z, 0-9);
    /// nothing is written until the reference is.
    DocumentReference doc() const;
    /// The document id of this collection; a path of several segments goes deeper.
    DocumentReference doc(const QString &id) const;
};

} // namespace qv::client
