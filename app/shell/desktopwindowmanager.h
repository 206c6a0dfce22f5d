/*
 * Adapts WindowManager to the plugin's qv::client::WindowManager calls: each override hands back
 * the plugin's task unchanged, so awaiting it awaits the plugin.
 */
#pragma once

#include "windowmanager.h"

#include <client/desktop/windowmanager.h>

/// The window manager service through its plugin.
class DesktopWindowManager : public WindowManager
{
public:
    QCoro::Task<> ensureInitialized() override
    {
        return qv::client::WindowManager::ensureInitialized();
    }
    QCoro::Task<> show() override { return qv::client::WindowManager::show(); }
    QCoro::Task<> focus() override { return qv::client::WindowManager::focus(); }
};
