#include "qtbridge.h"

#include "commandline.h"
#include "windowtable.h"

#include <QObject>

namespace qv::win32 {

QWidget *widgetForHandle(HWND window)
{
    const WindowRecord *record = WindowTable::instance().find(window);
    return record ? record->widget.data() : nullptr;
}

HWND adoptWidget(QWidget *widget, const std::wstring &className)
{
    if (!widget)
        return nullptr;
    if (WindowRecord *existing = WindowTable::instance().findByWidget(widget))
        return existing->handle;
    auto record = std::make_unique<WindowRecord>();
    record->widget = widget;
    record->className = className;
    record->style = WS_CHILD | WS_VISIBLE;
    WindowRecord *added = WindowTable::instance().add(std::move(record));
    const HWND handle = added->handle;
    QObject::connect(widget, &QObject::destroyed,
                     [handle] { WindowTable::instance().remove(handle); });
    return handle;
}

HWND handleForWidget(const QWidget *widget)
{
    const WindowRecord *record = WindowTable::instance().findByWidget(widget);
    return record ? record->handle : nullptr;
}

void setProcessArguments(int argc, const char *const *argv)
{
    CommandLine::instance().setArguments(argc, argv);
}

} // namespace qv::win32
