#include "collectionreference.h"

#include "databasechannel_p.h"

namespace qv::client {

CollectionReference::CollectionReference(QString path)
    : Query(std::move(path))
{}

QString CollectionReference::id() const
{
    return path().section(QLatin1Char('/'), -1);
}

DocumentReference CollectionReference::doc() const
{
    return doc(DatabaseChannel::generateId());
}

DocumentReference CollectionReference::doc(const QString &id) const
{
    return DocumentReference(path() + QLatin1Char('/') + id);
}

} // namespace qv::client
