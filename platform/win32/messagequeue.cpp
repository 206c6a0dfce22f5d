#include "messagequeue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>

namespace qv::win32 {

namespace {

void wakeEventLoop()
{
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->wakeUp();
}

} // namespace

MessageQueue &MessageQueue::instance()
{
    static MessageQueue queue;
    return queue;
}

void MessageQueue::post(const MSG &message)
{
    MSG stamped = message;
    stamped.time = DWORD(QDateTime::currentMSecsSinceEpoch());
    m_messages.push_back(stamped);
    wakeEventLoop();
}

void MessageQueue::postQuit(int exitCode)
{
    m_quitPending = true;
    m_quitCode = exitCode;
    wakeEventLoop();
}

bool MessageQueue::peek(MSG *message) const
{
    if (!m_messages.empty()) {
        *message = m_messages.front();
        return true;
    }
    if (m_quitPending) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = WPARAM(m_quitCode);
        return true;
    }
    return false;
}

bool MessageQueue::take(MSG *message)
{
    if (!m_messages.empty()) {
        *message = m_messages.front();
        m_messages.pop_front();
        return true;
    }
    if (m_quitPending) {
        m_quitPending = false;
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = WPARAM(m_quitCode);
        return true;
    }
    return false;
}

} // namespace qv::win32
