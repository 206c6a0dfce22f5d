#pragma once

#include <QtGlobal>
#include <chrono>

namespace qv::http {

/// What an HttpListener takes from its clients. A request over a limit is answered with an
/// error status and its connection closed; no more than the limits is ever held for a client.
struct HttpLimits
{
    /// The request line and the headers together.
    qsizetype maxHeaderBytes = 16 * 1024;
    int maxHeaderCount = 100;
    /// A body held in memory.
    qint64 maxBodyBytes = 1024 * 1024;
    /// A body that the listener's upload rule sends to a file; 0 takes no uploads.
    qint64 maxUploadBytes = 0;
    /// A connection that sends nothing, stalls in the middle of a request or does not take its
    /// answer for this long is closed.
    std::chrono::milliseconds idleTimeout{30'000};
    /// Connections open at once; further clients wait until one closes. 0 derives the cap from
    /// the process's descriptor limit (see HttpListener::defaultMaxConnections()).
    int maxConnections = 0;
};

} // namespace qv::http
