#pragma once

#include <deque>
#include <windows.h>

namespace qv::win32 {

/// The posted messages of the GUI thread, and the pending quit request.
class MessageQueue
{
public:
    static MessageQueue &instance();

    void post(const MSG &message);
    void postQuit(int exitCode);
    /// Takes the next message: posted messages first, then WM_QUIT once a quit was posted.
    bool take(MSG *message);
    /// As take(), leaving the message in the queue.
    bool peek(MSG *message) const;
    bool hasMessage() const { return !m_messages.empty() || m_quitPending; }

private:
    std::deque<MSG> m_messages;
    bool m_quitPending = false;
    int m_quitCode = 0;
};

} // namespace qv::win32
