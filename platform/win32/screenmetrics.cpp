#include "screenmetrics.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <limits>

namespace qv::win32 {

double ratioOf(const QScreen *screen)
{
    return screen ? screen->devicePixelRatio() : 1.0;
}

QScreen *screenOf(const QWidget *widget)
{
    if (widget && widget->screen())
        return widget->screen();
    return QGuiApplication::primaryScreen();
}

double ratioOf(const QWidget *widget)
{
    return ratioOf(screenOf(widget));
}

UINT dpiOf(const QScreen *screen)
{
    return UINT(std::lround(96.0 * ratioOf(screen)));
}

QRect toPhysical(const QRect &logical, double ratio)
{
    return QRect(int(std::lround(logical.x() * ratio)), int(std::lround(logical.y() * ratio)),
                 int(std::lround(logical.width() * ratio)),
                 int(std::lround(logical.height() * ratio)));
}

QRect toLogical(const QRect &physical, double ratio)
{
    return QRect(int(std::lround(physical.x() / ratio)), int(std::lround(physical.y() / ratio)),
                 int(std::lround(physical.width() / ratio)),
                 int(std::lround(physical.height() / ratio)));
}

QRect physicalGeometry(const QScreen *screen)
{
    return screen ? toPhysical(screen->geometry(), ratioOf(screen)) : QRect();
}

QRect physicalWorkArea(const QScreen *screen)
{
    return screen ? toPhysical(screen->availableGeometry(), ratioOf(screen)) : QRect();
}

QScreen *screenAt(POINT point, DWORD flags)
{
    const QPoint p(point.x, point.y);
    QScreen *nearest = nullptr;
    double best = std::numeric_limits<double>::max();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = physicalGeometry(screen);
        if (area.contains(p))
            return screen;
        const double dx = std::max({area.left() - p.x(), 0, p.x() - area.right()});
        const double dy = std::max({area.top() - p.y(), 0, p.y() - area.bottom()});
        const double distance = dx * dx + dy * dy;
        if (distance < best) {
            best = distance;
            nearest = screen;
        }
    }
    if (flags == MONITOR_DEFAULTTONEAREST)
        return nearest;
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return QGuiApplication::primaryScreen();
    return nullptr;
}

HMONITOR monitorHandle(QScreen *screen)
{
    return reinterpret_cast<HMONITOR>(screen);
}

QScreen *screenFromHandle(HMONITOR monitor)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (reinterpret_cast<HMONITOR>(screen) == monitor)
            return screen;
    }
    return nullptr;
}

RECT toRect(const QRect &rect)
{
    return RECT{rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

QRect fromRect(const RECT &rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

} // namespace qv::win32
