#pragma once

// What the engine hands to the application-logic module it loads. The module exports
//
//     extern "C" void qv_module_main(const qv::engine::ModuleContext *context);
//
// (or a routine of another name, given as the engine's entry point) and the engine calls it
// once, from the event loop, on the GUI thread, right after the engine has started.

#include <QString>
#include <QStringList>

class QWidget;
struct QvWindowFrameTable;

namespace qv::engine {

class BinaryMessenger;

struct ModuleContext
{
    /// The module's side of the messenger; the plugins answer on the other. Owned by the
    /// engine; objects the module parents to it go when the engine shuts down.
    BinaryMessenger *messenger = nullptr;
    /// The engine's view. The module adds its root widget to rootView->layout(). Owned by the
    /// engine.
    QWidget *rootView = nullptr;
    /// The window-frame operations that the host exports; null when the host exports none.
    const QvWindowFrameTable *windowFrame = nullptr;
    /// The entry-point arguments, decoded from UTF-8.
    QStringList arguments;
    /// The asset folder, absolute.
    QString assetFolder;
};

using ModuleEntry = void (*)(const ModuleContext *context);

/// The entry routine that runs when the engine names none.
inline constexpr char defaultModuleEntry[] = "qv_module_main";
/// The symbol under which the host exports its window-frame table.
inline constexpr char windowFrameTableSymbol[] = "qv_window_frame_table";

} // namespace qv::engine
