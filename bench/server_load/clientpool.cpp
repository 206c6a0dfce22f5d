/*
 * Runs simulated clients on a fixed set of threads, each with a plain QObject living on it as the
 * parent of that thread's clients. Clients are created, stepped and destroyed by posting work to
 * those objects, so every socket is touched only from its own thread. Each lane keeps its own
 * figures, and these are merged on request.
 */
#include "clientpool.h"

namespace qv::bench {

ClientPool::ClientPool(int threads)
{
    // Always at least one lane, even for a zero or negative count.
    for (int i = 0; i < std::max(1, threads); ++i) {
        auto lane = std::make_unique<Lane>();
        lane->thread = std::make_unique<QThread>();
        lane->home = std::make_unique<QObject>();
        lane->home->moveToThread(lane->thread.get());
        lane->thread->start();
        m_lanes.push_back(std::move(lane));
    }
}

ClientPool::~ClientPool()
{
    stop();
}

void ClientPool::add(LoadClient::Setup setup)
{
    // Round robin: with three lanes the fourth client goes to lane 0. The call blocks until the
    // client exists on that thread. Lanes are heap objects, so &lane stays valid.
    Lane &lane = *m_lanes[size_t(m_count++) % m_lanes.size()];
    QMetaObject::invokeMethod(
        lane.home.get(),
        [this, &lane, setup] { new LoadClient(setup, lane.figures, m_progress, lane.home.get()); },
        Qt::BlockingQueuedConnection);
}

void ClientPool::forEach(const std::function<void(LoadClient &)> &step)
{
    for (const auto &lane : m_lanes) {
        QObject *home = lane->home.get();
        // Not blocking: step is copied into each posted call and runs later on every lane's
        // thread.
        QMetaObject::invokeMethod(home, [home, step] {
            for (LoadClient *client : home->findChildren<LoadClient *>(Qt::FindDirectChildrenOnly))
                step(*client);
        });
    }
}

void ClientPool::stop()
{
    // Only the first call does the work; a later call, such as the one from the destructor,
    // returns here.
    if (std::exchange(m_stopped, true))
        return;
    for (const auto &lane : m_lanes) {
        QObject *home = lane->home.get();
        // The clients go on their own thread, where their sockets live.
        QMetaObject::invokeMethod(
            home,
            [home] {
                const auto clients = home->findChildren<LoadClient *>(Qt::FindDirectChildrenOnly);
                for (LoadClient *client : clients)
                    client->close();
                qDeleteAll(clients);
            },
            Qt::BlockingQueuedConnection);
        lane->thread->quit();
        lane->thread->wait();
    }
}

LoadFigures ClientPool::figures() const
{
    LoadFigures all;
    for (const auto &lane : m_lanes)
        all.merge(lane->figures);
    return all;
}

} // namespace qv::bench
