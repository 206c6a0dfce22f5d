#pragma once

#include <QCoroTask>

/// A listener of the tray icon service.
class TrayListener
{
public:
    virtual ~TrayListener() = default;
    /// The left mouse button went down on the tray icon.
    virtual QCoro::Task<> onTrayIconMouseDown() = 0;
};
