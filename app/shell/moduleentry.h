#pragma once

#include <QtGlobal>
#include <engine/modulecontext.h>

extern "C" {
/// The module's entry routine, which the engine runs once after it has loaded the module:
/// binds the clients to the engine's messenger, takes the asset folder, and starts the
/// start-up sequence, whose root goes into the engine's view. Returns at once; the sequence
/// goes on in the event loop.
Q_DECL_EXPORT void qv_module_main(const qv::engine::ModuleContext *context);
}
