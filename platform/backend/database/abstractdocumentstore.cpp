#include "abstractdocumentstore.h"

#include "documentid.h"

namespace qv::backend {

AbstractDocumentStore::~AbstractDocumentStore() = default;

QString AbstractDocumentStore::newId()
{
    return DocumentId::generate();
}

void AbstractDocumentStore::failNext(Operation operation, const QString &path, const QString &code,
                                     const QString &message)
{
    m_failures.failNext(operation, path, code, message);
}

void AbstractDocumentStore::failAll(Operation operation, const QString &path, const QString &code,
                                    const QString &message)
{
    m_failures.failAll(operation, path, code, message);
}

void AbstractDocumentStore::clearFailures()
{
    m_failures.clear();
}

void AbstractDocumentStore::checkFailure(Operation operation, const QString &path)
{
    if (std::optional<DatabaseError> failure = m_failures.take(operation, path))
        throw *failure;
}

} // namespace qv::backend
