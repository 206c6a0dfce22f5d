#pragma once

#include <QWidget>
#include <windows.h>

namespace qv::win32 {

/// The widget behind a window made by CreateWindowExW. It turns what happens to it (resizing,
/// activation, closing, screen, font and theme changes) into the messages Windows would send.
class NativeWindow : public QWidget
{
    Q_OBJECT
public:
    NativeWindow(HWND handle, QWidget *parent);

    HWND handle() const { return m_handle; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    HWND m_handle;
};

} // namespace qv::win32
