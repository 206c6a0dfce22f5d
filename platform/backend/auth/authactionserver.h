#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUrl>
#include <memory>

namespace qv::http {
class HttpListener;
class HttpResponse;
struct HttpRequest;
} // namespace qv::http

namespace qv::backend {

class MailLinkActions;

/// The loopback web page that the links of verification and password-reset mails open:
/// "/auth/action?mode=verifyEmail&oobCode=..." verifies the address at once;
/// "mode=resetPassword" shows a form for the new password and sets it when posted.
/// Within the limits of http::HttpListener. The embedded backend listens on 127.0.0.1 only;
/// quorvel-server on the address its settings name.
class AuthActionServer : public QObject
{
    Q_OBJECT
public:
    explicit AuthActionServer(MailLinkActions *actions);
    ~AuthActionServer() override;

    /// Listens on port, or on any free port when port is 0 or taken. False when nothing works.
    bool listen(quint16 port, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }
    /// The address the mail links start with; empty before listen().
    QUrl actionUrl() const;

private:
    http::HttpResponse handle(const http::HttpRequest &request);

    MailLinkActions *m_actions;
    std::unique_ptr<http::HttpListener> m_server;
    quint16 m_port = 0;
    QHostAddress m_address;
};

} // namespace qv::backend
