#pragma once

#include "collectionreference.h"
#include "documentreference.h"

namespace qv::client {

/// The cloud document database of the backend's default app, reached over the channels of
/// the client binding. References are cheap values; nothing is sent until a call is made.
class Firestore
{
public:
    /// The database of the default app; lives as long as the process.
    static Firestore *instance();

    CollectionReference collection(const QString &path) const;
    DocumentReference doc(const QString &path) const;

private:
    Firestore() = default;
};

} // namespace qv::client
