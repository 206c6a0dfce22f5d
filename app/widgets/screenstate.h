#pragma once

#include "screenhost.h"

#include <QObject>
#include <chrono>
#include <memory>

/// What the four screen states share: the host that shows them, the busy flag, and the
/// "is the screen still shown" check that every step which shows something makes.
///
/// States are owned by shared pointers: a running handler keeps its state alive, so a screen
/// left while a handler waits only stops it from touching the screen (the host is detached).
class ScreenState : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds longMessage{5000};
    static constexpr std::chrono::milliseconds standardMessage{4000};

    /// host is not owned; detach() before it goes.
    void attach(ScreenHost *host) { m_host = host; }
    void detach() { m_host = nullptr; }

    bool busy() const { return m_busy; }
    /// Whether the screen is still shown (attached and in the stack).
    bool shown() const { return m_host && m_host->isShown(); }

signals:
    /// Something the screen shows changed; the screen redraws.
    void changed();

protected:
    void setBusy(bool busy);
    /// The dialog context, or nullptr when the screen is gone.
    QWidget *context() const { return m_host ? m_host->dialogContext() : nullptr; }
    /// The host while the screen is shown, else nullptr.
    ScreenHost *host() const { return shown() ? m_host : nullptr; }
    void showMessage(const QString &text, std::chrono::milliseconds duration);
    void focus(const QString &field);

private:
    ScreenHost *m_host = nullptr;
    bool m_busy = false;
};
