#pragma once

#include "windowrecord.h"

#include <map>
#include <memory>
#include <vector>

namespace qv::win32 {

/// The live window handles of the process. Handles are small numbers that are never reused,
/// so a stale handle is recognised as invalid instead of reaching another window.
class WindowTable
{
public:
    static WindowTable &instance();

    WindowRecord *find(HWND handle) const;
    WindowRecord *findByWidget(const QWidget *widget) const;
    /// The record of widget or of its nearest ancestor that has one.
    WindowRecord *findOwner(const QWidget *widget) const;
    WindowRecord *add(std::unique_ptr<WindowRecord> record);
    void remove(HWND handle);
    std::vector<WindowRecord *> records() const;
    int countOfClass(const std::wstring &foldedClassName) const;

private:
    std::map<std::uintptr_t, std::unique_ptr<WindowRecord>> m_records;
    std::uintptr_t m_next = 0x10010;
};

} // namespace qv::win32
