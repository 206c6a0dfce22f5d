#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <future>
#include <map>
#include <memory>
#include <value/value.h>

class QWebSocket;

namespace qv::emulators {

/// The answer of one call to the server: a value, or the error code and message.
struct ServerAnswer
{
    Value value;
    QString code;
    QString message;

    bool failed() const { return !code.isEmpty(); }
};

/// One WebSocket to a quorvel-server that carries database calls as the payment service. It is
/// used from its own thread only: connects when a call comes and none is open, signs in with
/// the service credential before anything else, and answers every call once, with an
/// "unavailable" error when the connection fails or drops.
class ServerLink : public QObject
{
    Q_OBJECT
public:
    ServerLink(QUrl url, QString caFile, QString credential);
    ~ServerLink() override;

    /// Sends the call (connecting first if needed); promise gets the answer.
    void call(const QString &channel, const QString &method, const Value &arguments,
              std::shared_ptr<std::promise<ServerAnswer>> promise);

private:
    void connectNow();
    void opened();
    void dropped();
    void receive(const QByteArray &bytes);
    void failAll(const QString &code, const QString &message);

    QUrl m_url;
    QString m_caFile;
    QString m_credential;
    QWebSocket *m_socket = nullptr;
    bool m_open = false;
    qint64 m_lastId = 0;
    std::map<qint64, std::shared_ptr<std::promise<ServerAnswer>>> m_pending;
    QList<QByteArray> m_queued;
};

} // namespace qv::emulators
