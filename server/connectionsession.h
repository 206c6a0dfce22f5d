#pragma once

#include "principal.h"

#include <QByteArray>
#include <QString>

namespace qv::server {

/// Who one connection acts as, and the session token that made it so.
struct ConnectionSession
{
    Principal principal;
    QByteArray token;
    /// The client's network address, for slowing failed sign-ins.
    QString peerAddress;

    void clear()
    {
        principal = {};
        token.clear();
    }
};

} // namespace qv::server
