#pragma once

namespace qv::client {

/// Told of clicks on the tray icon. Both do nothing unless overridden.
class TrayListener
{
public:
    virtual ~TrayListener() = default;
    /// The left mouse button went down on the tray icon.
    virtual void onTrayIconMouseDown() {}
    virtual void onTrayIconRightMouseDown() {}
};

} // namespace qv::client
