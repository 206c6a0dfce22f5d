#pragma once

#include <QByteArray>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::services {

/// Objects that finished work hands back for the next piece of work: a fresh megabyte buffer
/// or compressor state for every block of a large document costs more in page faults than the
/// work on the block. Safe to use from several threads at once; it holds at most as many
/// objects as were in use at the same time.
template<typename T>
class RecyclingPool
{
public:
    /// An object handed back earlier, or a new one when none is free.
    T take()
    {
        const std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return T();
        T item = std::move(m_free.back());
        m_free.pop_back();
        return item;
    }

    /// Keeps item for a later take(); an item that holds nothing (an array without memory, a
    /// null pointer) is dropped, as it would only hide the useful ones from take().
    void give(T item)
    {
        if (holdsNothing(item))
            return;
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(item));
    }

private:
    static bool holdsNothing(const QByteArray &array) { return array.capacity() == 0; }
    template<typename Pointee>
    static bool holdsNothing(const std::unique_ptr<Pointee> &pointer)
    {
        return !pointer;
    }

    std::mutex m_mutex;
    std::vector<T> m_free;
};

} // namespace qv::services
