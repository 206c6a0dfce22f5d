#pragma once

#include "accessrules.h"
#include "accountstrigger.h"
#include "hostedbackend.h"
#include "servermailer.h"
#include "serversettings.h"
#include "sessionstore.h"
#include "signinthrottle.h"
#include "transferfolders.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <functional>

namespace qv::server {

/// What every connection of one server process shares: the settings, the hosted stores and the
/// services over them. Holds no state that another server process would need.
class ServerContext
{
public:
    using Clock = std::function<QDateTime()>;

    ServerContext(ServerSettings settings, HostedBackend backend, Clock clock = {});

    const ServerSettings &settings() const { return m_settings; }
    const HostedBackend &backend() const { return m_backend; }
    SessionStore &sessions() { return m_sessions; }
    SignInThrottle &throttle() { return m_throttle; }
    const ServerMailer &mailer() const { return m_mailer; }
    AccountsTrigger &accountsTrigger() { return m_accountsTrigger; }
    /// The rules over the hosted documents; each holds its own cache of the documents it read,
    /// so make one per request. The documents at readFirst are read into it in one go. Safe
    /// from any thread.
    AccessRules rules(const QStringList &readFirst = {}) const;
    /// The rules for live-query deliveries on the server's thread: those of one event-loop turn
    /// share their reads, as one change reaches many connections' live queries at once.
    AccessRules deliveryRules(const QStringList &readFirst = {});

    /// The address that mail links start with.
    QUrl mailLinkUrl() const { return m_mailLinkUrl; }
    void setMailLinkUrl(const QUrl &url) { m_mailLinkUrl = url; }

    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

    /// Where password checks run, beside the calls: a few threads, as each check takes tens
    /// of megabytes for a moment.
    QThreadPool &passwordChecks() { return m_passwordChecks; }

    /// Where database calls run when the document store serves any thread: as many threads
    /// as the stores have connections.
    QThreadPool &databaseCalls() { return m_databaseCalls; }

    /// The folder of this process under which each connection keeps its transfer files; empty
    /// when it could not be made.
    QString transferFolder() const { return m_transfers.path(); }

private:
    using ReadCache = QHash<QString, std::optional<ValueMap>>;
    AccessRules rulesOver(std::shared_ptr<ReadCache> cache) const;
    void readInto(ReadCache &cache, const QStringList &paths) const;

    ServerSettings m_settings;
    HostedBackend m_backend;
    Clock m_clock;
    SessionStore m_sessions;
    SignInThrottle m_throttle;
    ServerMailer m_mailer;
    AccountsTrigger m_accountsTrigger;
    QUrl m_mailLinkUrl;
    QThreadPool m_passwordChecks;
    TransferFolders m_transfers;
    std::shared_ptr<ReadCache> m_turnReads;
    /// Ends the turn's shared reads; destroyed before them, so its timer never outlives them.
    QObject m_turnGuard;
    /// Last, so that it is gone, with its calls waited for, before anything they use.
    QThreadPool m_databaseCalls;
};

} // namespace qv::server
