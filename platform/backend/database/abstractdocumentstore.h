#pragma once

#include "databaseerror.h"
#include "documentquery.h"
#include "failureswitches.h"
#include "livequery.h"
#include "storeddocument.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <value/value.h>

namespace qv::backend {

/// The document database as every kind of store provides it: collections and subcollections of
/// documents addressed by slash-separated paths ("cases/c1", "customers/c1/subscriptions/s1").
///
/// Documents keep their values exactly as given (types, nesting, key order). Every call blocks
/// until done, runs on the thread that owns the store (its QObject thread; a store that
/// servesAnyThread() takes the calls other than subscribe() from any thread) and throws
/// DatabaseError on failure: "invalid-argument" for a bad path, field name or query,
/// "not-found" for an update of a missing document, "unavailable" when the database cannot be
/// reached (the next call tries again), "data-loss" for a stored document that cannot be
/// read, "internal" for anything else. A call that throws has written nothing. Writes of other
/// processes on the same data are never lost and reach live queries.
class AbstractDocumentStore : public QObject
{
    Q_OBJECT
public:
    ~AbstractDocumentStore() override;

    /// A new document id (20 characters of A-Z, a-z, 0-9 from a secure random source).
    static QString newId();

    /// Whether set(), update(), remove(), get(), query() and queryEncoded() may be called from
    /// any thread, several at once; their changes still reach the live queries, which stay on
    /// the store's thread.
    virtual bool servesAnyThread() const { return false; }

    /// Writes the whole document, creating or replacing it.
    virtual void set(const QString &path, const ValueMap &data) = 0;
    /// Replaces the given top-level fields of an existing document and keeps its other fields:
    /// fields already there keep their place, new ones follow in the given order. Throws
    /// "not-found" when the document does not exist. No concurrent write is lost.
    virtual void update(const QString &path, const ValueMap &data) = 0;
    /// Deletes the document; deleting a missing document succeeds. Subcollections stay.
    virtual void remove(const QString &path) = 0;
    /// The document; a missing document gives a snapshot with exists false.
    virtual StoredDocument get(const QString &path) = 0;
    /// The documents at paths, in their order, as get() gives each. A store across a
    /// connection reads them in one go; the others read one after another.
    virtual QueryResult getMany(const QStringList &paths);
    /// The matching documents in ascending id order (byte order of the ids), at most the
    /// query's limit of them.
    virtual QueryResult query(const DocumentQuery &query) = 0;

    /// Receives one document of a query as stored: its id in UTF-8 and its fields as one map
    /// in the standard message encoding. The views are valid during the call only.
    using EncodedDocumentHandler = std::function<void(QByteArrayView id, QByteArrayView data)>;
    /// The documents of query() in its order and with its failures, each passed to onDocument
    /// as stored, for callers that pass them on without decoding them. A store that keeps
    /// that encoding hands over its bytes once checked; the others encode what query() gives.
    virtual void queryEncoded(const DocumentQuery &query, const EncodedDocumentHandler &onDocument);

    /// Starts a live query; throws "invalid-argument" for an invalid query. The first result
    /// arrives from the event loop, never from within this call; after that one result per
    /// change (of any process on the same data) that alters the result, none for a change that
    /// leaves it as it was. Handlers run on the store's thread. A failed evaluation delivers the
    /// error and ends the live query. Either side may go first: a live query whose store is
    /// gone simply goes quiet.
    virtual std::unique_ptr<LiveQuery> subscribe(const DocumentQuery &query,
                                                 LiveQuery::ResultHandler onResult,
                                                 LiveQuery::ErrorHandler onError) = 0;

    // Test-only switches, off unless a test turns them on (see FailureSwitches).
    void failNext(Operation operation, const QString &path, const QString &code,
                  const QString &message = {});
    void failAll(Operation operation, const QString &path, const QString &code,
                 const QString &message = {});
    void clearFailures();

protected:
    AbstractDocumentStore() = default;

    /// The stored encoding of the document at path; throws "data-loss" naming it when the
    /// bytes are no encoded map.
    static ValueMap decodeDocument(QByteArrayView bytes, const QString &path);
    /// Whether decodeDocument() takes bytes, found without decoding them; reason, when given,
    /// then says what is wrong.
    static bool isDocument(QByteArrayView bytes, QString *reason = nullptr);
    /// decodeDocument()'s failure for the document at path.
    static DatabaseError unreadable(const QString &path, const QString &reason);
    /// The document with fields laid over it as update() lays them: fields already there keep
    /// their place, new ones follow in the given order.
    static ValueMap withFields(ValueMap document, const ValueMap &fields);
    /// Throws "invalid-argument" for data with an empty field name.
    static void checkData(const ValueMap &data);
    /// Throws the failure a test switch holds for this call, if any.
    void checkFailure(Operation operation, const QString &path);
    /// Forgets liveQuery, which is going away; called by its destructor.
    virtual void detach(LiveQuery *liveQuery) = 0;
    /// Whether liveQuery still delivers: false once an error ended it.
    virtual bool isActive(const LiveQuery *liveQuery) const = 0;

private:
    friend class LiveQuery;

    FailureSwitches m_failures;
};

} // namespace qv::backend
