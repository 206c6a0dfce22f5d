#pragma once

#include <QString>

namespace qv::backend {

/// Where a document lives: its collection path ("customers/c1/subscriptions") and its id.
///
/// Paths are slash-separated segments; a collection path has an odd number of them and a
/// document path an even number. Empty segments and the segments "." and ".." are refused.
class DocumentPath
{
public:
    /// Splits a document path; throws DatabaseError "invalid-argument" when it is no valid
    /// document path.
    static DocumentPath parse(const QString &path);
    /// The document id in a collection; throws "invalid-argument" for an invalid collection
    /// path or id.
    static DocumentPath inCollection(const QString &collection, const QString &id);
    /// Throws DatabaseError "invalid-argument" when path is no valid collection path.
    static void checkCollection(const QString &path);

    const QString &collection() const { return m_collection; }
    const QString &id() const { return m_id; }
    QString path() const { return m_collection + QLatin1Char('/') + m_id; }

private:
    DocumentPath(QString collection, QString id)
        : m_collection(std::move(collection))
        , m_id(std::move(id))
    {}

    QString m_collection;
    QString m_id;
};

} // namespace qv::backend
