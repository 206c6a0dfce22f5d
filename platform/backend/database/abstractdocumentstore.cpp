#include "abstractdocumentstore.h"

#include "documentid.h"

#include <value/messagecodec.h>

namespace qv::backend {

AbstractDocumentStore::~AbstractDocumentStore() = default;

QString AbstractDocumentStore::newId()
{
    return DocumentId::generate();
}

ValueMap AbstractDocumentStore::decodeDocument(const QByteArray &bytes, const QString &path)
{
    QString reason;
    const std::optional<Value> value = MessageCodec::decode(bytes, &reason);
    if (!value || !value->isMap())
        throw DatabaseError(
            QStringLiteral("data-loss"),
            QStringLiteral("The stored document %1 cannot be read: %2")
                .arg(path, reason.isEmpty() ? QStringLiteral("not a map") : reason));
    return value->toMap();
}

void AbstractDocumentStore::checkData(const ValueMap &data)
{
    for (const auto &[key, value] : data) {
        if (key.isEmpty())
            throw DatabaseError::invalidArgument(
                QStringLiteral("Invalid data. Field names must not be empty."));
    }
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
