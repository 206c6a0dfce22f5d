/*
 * Hands out one process-wide database object and wraps paths in collection and document references
 * without sending anything.
 */
#include "firestore.h"

namespace qv::client {

Firestore *Firestore::instance()
{
    static Firestore database;
    return &database;
}

CollectionReference Firestore::collection(const QString &path) const
{
    return CollectionReference(path);
}

DocumentReference Firestore::doc(const QString &path) const
{
    return DocumentReference(path);
}

} // namespace qv::client
