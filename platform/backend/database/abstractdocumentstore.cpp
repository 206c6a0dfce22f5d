/*
 * Shared helpers of document stores: identifiers, decoding stored bytes into value maps, checks on
 * data, default getMany() and queryEncoded() built on get() and query(), and injected failures
 * that an operation raises through checkFailure().
 */
#include "abstractdocumentstore.h"

#include "documentid.h"

#include <value/messagecodec.h>

namespace qv::backend {

AbstractDocumentStore::~AbstractDocumentStore() = default;

QString AbstractDocumentStore::newId()
{
    return DocumentId::generate();
}

DatabaseError AbstractDocumentStore::unreadable(const QString &path, const QString &reason)
{
    return DatabaseError(QStringLiteral("data-loss"),
                         QStringLiteral("The stored document %1 cannot be read: %2")
                             .arg(path, reason.isEmpty() ? QStringLiteral("not a map") : reason));
}

ValueMap AbstractDocumentStore::withFields(ValueMap document, const ValueMap &fields)
{
    // Each field replaces any entry of the same key, so fields wins over document.
    for (const auto &[key, value] : fields)
        document.insert(key, value);
    return document;
}

ValueMap AbstractDocumentStore::decodeDocument(QByteArrayView bytes, const QString &path)
{
    QString reason;
    const std::optional<Value> value = MessageCodec::decode(bytes, &reason);
    // Bytes that fail to decode and bytes that decode to a non-map both throw a "data-loss" error
    // naming the path.
    if (!value || !value->isMap())
        throw unreadable(path, reason);
    return value->toMap();
}

bool AbstractDocumentStore::isDocument(QByteArrayView bytes, QString *reason)
{
    MessageReader reader(bytes);
    quint64 fields = 0;
    // First the bytes must hold exactly one complete message, then that message must start as a
    // map; on the second failure reason is cleared, which unreadable() words as "not a map".
    if (!reader.skip() || !reader.expectEnd()) {
        if (reason)
            *reason = reader.error();
        return false;
    }
    if (!MessageReader(bytes).mapHeader(&fields)) {
        if (reason)
            reason->clear();
        return false;
    }
    return true;
}

QueryResult AbstractDocumentStore::getMany(const QStringList &paths)
{
    QueryResult documents;
    documents.reserve(paths.size());
    // The result has one entry per path, in the order of paths.
    for (const QString &path : paths)
        documents.append(get(path));
    return documents;
}

void AbstractDocumentStore::queryEncoded(const DocumentQuery &query,
                                         const EncodedDocumentHandler &onDocument)
{
    // This default decodes nothing: it re-encodes the data of each query() result, with the id as
    // UTF-8 bytes.
    for (const StoredDocument &document : this->query(query))
        onDocument(document.id.toUtf8(), MessageCodec::encode(Value(document.data)));
}

void AbstractDocumentStore::checkData(const ValueMap &data)
{
    // Only top-level field names are checked.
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
    // An injected failure is thrown exactly as a real DatabaseError would be.
    if (std::optional<DatabaseError> failure = m_failures.take(operation, path))
        throw *failure;
}

} // namespace qv::backend
