#pragma once

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>

namespace qv::services {

/// Work run on a pool of its own whose results are taken in the order it was given, with a
/// bound on how much is in flight so that memory stays flat however long the input is.
///
/// A task must not throw; it reports failures in its result. The destructor waits for tasks
/// still running, so whatever they point to must outlive this object.
template<typename Result>
class OrderedTasks
{
public:
    OrderedTasks()
    {
        m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        m_maxInFlight = m_pool.maxThreadCount() + 2;
    }
    OrderedTasks(const OrderedTasks &) = delete;
    OrderedTasks &operator=(const OrderedTasks &) = delete;

    bool isEmpty() const { return m_pending.empty(); }
    bool isFull() const { return qsizetype(m_pending.size()) >= m_maxInFlight; }

    template<typename Task>
    void start(Task task)
    {
        m_pending.push_back(QtConcurrent::run(&m_pool, std::move(task)));
    }

    /// The result of the oldest task, once it has finished.
    Result takeFirst()
    {
        QFuture<Result> first = std::move(m_pending.front());
        m_pending.pop_front();
        first.waitForFinished();
        return first.takeResult();
    }

private:
    QThreadPool m_pool;
    std::deque<QFuture<Result>> m_pending;
    qsizetype m_maxInFlight = 1;
};

} // namespace qv::services
