#include "serversocket.h"

#include "frame.h"

#include <QFile>
#include <QSslConfiguration>
#include <QWebSocket>

namespace qv::backend {

QWebSocket *newServerSocket(const QString &caFile, QObject *parent, QString *problem)
{
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, parent);
    socket->setMaxAllowedIncomingFrameSize(quint64(Frame::maxAnswerSize));
    socket->setMaxAllowedIncomingMessageSize(quint64(Frame::maxAnswerSize));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!caFile.isEmpty()) {
        QFile ca(caFile);
        if (ca.open(QIODevice::ReadOnly))
            tls.addCaCertificates(QSslCertificate::fromData(ca.readAll(), QSsl::Pem));
        else if (problem)
            *problem = QStringLiteral("cannot read the certificate authority %1").arg(caFile);
    }
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(tls);
    return socket;
}

} // namespace qv::backend
