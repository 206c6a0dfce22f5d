#pragma once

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

    void give(T item)
    {
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(item));
    }

private:
    std::mutex m_mutex;
    std::vector<T> m_free;
};

} // namespace qv::services
