#include "windowtable.h"

#include "widestring.h"

namespace qv::win32 {

WindowTable &WindowTable::instance()
{
    static WindowTable table;
    return table;
}

WindowRecord *WindowTable::find(HWND handle) const
{
    const auto it = m_records.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == m_records.end() ? nullptr : it->second.get();
}

WindowRecord *WindowTable::findByWidget(const QWidget *widget) const
{
    if (!widget)
        return nullptr;
    for (const auto &[key, record] : m_records) {
        if (record->widget == widget)
            return record.get();
    }
    return nullptr;
}

WindowRecord *WindowTable::findOwner(const QWidget *widget) const
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (WindowRecord *record = findByWidget(w))
            return record;
    }
    return nullptr;
}

WindowRecord *WindowTable::add(std::unique_ptr<WindowRecord> record)
{
    const std::uintptr_t key = m_next;
    m_next += 4;
    record->handle = reinterpret_cast<HWND>(key);
    WindowRecord *raw = record.get();
    m_records.emplace(key, std::move(record));
    return raw;
}

void WindowTable::remove(HWND handle)
{
    m_records.erase(reinterpret_cast<std::uintptr_t>(handle));
}

std::vector<WindowRecord *> WindowTable::records() const
{
    std::vector<WindowRecord *> all;
    for (const auto &[key, record] : m_records)
        all.push_back(record.get());
    return all;
}

int WindowTable::countOfClass(const std::wstring &foldedClassName) const
{
    int count = 0;
    for (const auto &[key, record] : m_records) {
        if (foldCase(record->className) == foldedClassName)
            ++count;
    }
    return count;
}

} // namespace qv::win32
