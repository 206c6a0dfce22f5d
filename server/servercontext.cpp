/*
 * Builds the shared per-process services from the settings and stores, sizes the two thread pools,
 * and hands out AccessRules objects. Each AccessRules object reads documents through a cache. The
 * cache is filled in one batch for the paths named up front, and further reads are made one by
 * one, including reads of documents that do not exist. rules() gives each caller a fresh cache.
 * deliveryRules() shares one cache until the event loop next runs.
 */
#include "servercontext.h"

#include <QDir>
#include <QHash>
#include <QThread>
#include <QTimer>
#include <backend/database/abstractdocumentstore.h>
#include <memory>

namespace qv::server {

namespace {

// read() always sets stateFolder, so the temporary folder is used only for settings built in code.
QString transferRoot(const ServerSettings &settings)
{
    return settings.stateFolder.isEmpty()
               ? QDir::temp().filePath(QStringLiteral("quorvel-server-transfers"))
               : QDir(settings.stateFolder).filePath(QStringLiteral("transfers"));
}

} // namespace

ServerContext::ServerContext(ServerSettings settings, HostedBackend backend, Clock clock)
    : m_settings(std::move(settings))
    , m_backend(std::move(backend))
    , m_clock(clock)
    , m_sessions(*m_backend.documents, m_settings.sessionLifetimeSeconds, clock)
    , m_throttle(*m_backend.documents, clock)
    , m_mailer(m_settings)
    , m_accountsTrigger(m_settings.accountsTriggerUrl, m_settings.accountsTriggerKey)
    , m_mailLinkUrl(m_settings.mailLinkPublicUrl)
    , m_transfers(transferRoot(m_settings))
{
    // Example: 8 ideal threads give 4 password workers; 2 or 3 still give 2.
    m_passwordChecks.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    m_databaseCalls.setMaxThreadCount(HostedBackend::callConnections());
}

AccessRules ServerContext::rules(const QStringList &readFirst) const
{
    auto cache = std::make_shared<ReadCache>();
    readInto(*cache, readFirst);
    return rulesOver(std::move(cache));
}

AccessRules ServerContext::deliveryRules(const QStringList &readFirst)
{
    // The first call in an event-loop turn creates the cache and queues its reset for the next
    // pass of the loop. Later calls in the same turn reuse it. Rules made earlier keep the old
    // cache alive through their own pointer.
    if (!m_turnReads) {
        m_turnReads = std::make_shared<ReadCache>();
        // m_turnGuard is the context object, so the queued reset is dropped if the server context
        // is destroyed first.
        QTimer::singleShot(0, &m_turnGuard, [this] { m_turnReads.reset(); });
    }
    readInto(*m_turnReads, readFirst);
    return rulesOver(m_turnReads);
}

void ServerContext::readInto(ReadCache &cache, const QStringList &paths) const
{
    QStringList unread;
    // Paths already cached, even as absent, are skipped, so a batch read fetches only what is new.
    for (const QString &path : paths) {
        if (!cache.contains(path))
            unread.append(path);
    }
    if (unread.isEmpty())
        return;
    for (backend::StoredDocument &document : m_backend.documents->getMany(unread))
        cache.insert(document.path,
                     document.exists ? std::optional(std::move(document.data)) : std::nullopt);
}

AccessRules ServerContext::rulesOver(std::shared_ptr<ReadCache> cache) const
{
    std::shared_ptr<backend::AbstractDocumentStore> documents = m_backend.documents;
    // The lambda holds shared copies of the cache and the store, so it stays usable after the
    // context's turn cache is reset.
    return AccessRules([cache, documents](const QString &path) -> std::optional<ValueMap> {
        const auto known = cache->constFind(path);
        if (known != cache->constEnd())
            return *known;
        const backend::StoredDocument document = documents->get(path);
        std::optional<ValueMap> data;
        if (document.exists)
            data = document.data;
        cache->insert(path, data);
        return data;
    });
}

} // namespace qv::server
