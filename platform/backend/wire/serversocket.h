#pragma once

#include <QString>

class QObject;
class QWebSocket;

namespace qv::backend {

/// A client WebSocket for a quorvel-server: frames and messages limited to the largest answer,
/// and TLS that verifies the server against the system's authorities plus, when caFile names
/// one, a private authority's PEM certificate. When caFile cannot be read, problem says so and
/// the socket trusts the system's authorities only. The socket is a child of parent.
QWebSocket *newServerSocket(const QString &caFile, QObject *parent, QString *problem);

} // namespace qv::backend
