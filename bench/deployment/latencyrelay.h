#pragma once

#include <QThread>
#include <atomic>
#include <chrono>
#include <memory>

namespace qv::bench {

/// A TCP relay on a free loopback port to targetPort that holds everything a client sends for
/// a fixed time before passing it on, so that each round trip takes that much longer, as over a
/// network with that latency; what the server sends passes at once. It runs in a thread of its
/// own, so that the client's work does not hold up the delivery.
///
/// It also counts the client's turns: each time the client speaks again after the server has
/// spoken (or for the first time). Calls that go out together count once, calls that each wait
/// for the answer before them count one each: the round trips in sequence.
class LatencyRelay
{
public:
    LatencyRelay(quint16 targetPort, std::chrono::milliseconds requestDelay);
    ~LatencyRelay();
    LatencyRelay(const LatencyRelay &) = delete;
    LatencyRelay &operator=(const LatencyRelay &) = delete;

    /// 0 when the relay cannot listen.
    quint16 port() const { return m_port; }
    qint64 turns() const { return m_turns.load(); }

private:
    class Thread;

    std::atomic<qint64> m_turns = 0;
    std::unique_ptr<Thread> m_thread;
    quint16 m_port = 0;
};

} // namespace qv::bench
