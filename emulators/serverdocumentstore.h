#pragma once

#include <QThread>
#include <QUrl>
#include <backend/database/abstractdocumentstore.h>

namespace qv::emulators {

class ServerLink;

/// The documents of a quorvel-server as the payment back end reaches them: over the server's
/// WebSocket with TLS, signed in with the service credential, so that the server's access
/// rules let it write products, customers and their subscriptions and nothing else.
///
/// Calls block like those of every document store; the connection lives on a thread of its
/// own, so that waiting for an answer never runs the caller's event loop. A call that gets no
/// answer within the timeout, or is made while the server cannot be reached, throws
/// "unavailable"; the next call connects again. Errors the server answers with keep its code.
/// Live queries are not offered.
class ServerDocumentStore : public backend::AbstractDocumentStore
{
    Q_OBJECT
public:
    struct Options
    {
        QUrl serverUrl;
        /// A PEM file of a private certificate authority; empty: the system's.
        QString caFile;
        /// A secret: never logged.
        QString credential;
        int timeoutMs = 30000;
    };

    explicit ServerDocumentStore(Options options);
    ~ServerDocumentStore() override;

    void set(const QString &path, const ValueMap &data) override;
    void update(const QString &path, const ValueMap &data) override;
    void remove(const QString &path) override;
    backend::StoredDocument get(const QString &path) override;
    backend::QueryResult query(const backend::DocumentQuery &query) override;
    std::unique_ptr<backend::LiveQuery>
    subscribe(const backend::DocumentQuery &query, backend::LiveQuery::ResultHandler onResult,
              backend::LiveQuery::ErrorHandler onError) override;

protected:
    void detach(backend::LiveQuery *liveQuery) override;
    bool isActive(const backend::LiveQuery *liveQuery) const override;

private:
    Value call(const QString &method, const Value &arguments);

    int m_timeoutMs;
    QThread m_thread;
    ServerLink *m_link = nullptr; // lives on m_thread, deleted when it finishes
};

} // namespace qv::emulators
