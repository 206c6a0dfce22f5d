#pragma once

#include "loadclient.h"
#include "loadfigures.h"
#include "loadprogress.h"

#include <QThread>
#include <functional>
#include <memory>
#include <vector>

namespace qv::bench {

/// The simulated clients of one run, spread over a few threads that each drive many
/// WebSockets from one event loop.
class ClientPool
{
public:
    explicit ClientPool(int threads);
    ~ClientPool();
    ClientPool(const ClientPool &) = delete;
    ClientPool &operator=(const ClientPool &) = delete;

    void add(LoadClient::Setup setup);
    /// Runs step on every client, each on its own thread; returns at once.
    void forEach(const std::function<void(LoadClient &)> &step);
    LoadProgress &progress() { return m_progress; }
    int size() const { return m_count; }
    /// Closes every client and stops the threads; then figures() holds all that was measured.
    void stop();
    LoadFigures figures() const;

private:
    struct Lane
    {
        std::unique_ptr<QThread> thread;
        std::unique_ptr<QObject> home;
        LoadFigures figures;
    };

    std::vector<std::unique_ptr<Lane>> m_lanes;
    LoadProgress m_progress;
    int m_count = 0;
    bool m_stopped = false;
};

} // namespace qv::bench
