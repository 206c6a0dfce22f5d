#pragma once

#include <QtGlobal>

class QWidget;

namespace qv::engine {
class BinaryMessenger;
}

extern "C" {
/// The module's entry routine, which the engine runs once after it has loaded the module:
/// binds the clients to messenger and starts the start-up sequence, whose root goes into
/// rootView. Returns at once; the sequence goes on in the event loop.
Q_DECL_EXPORT void quorvel_module_main(QWidget *rootView, qv::engine::BinaryMessenger *messenger);
}
