#pragma once

#include <QPointer>
#include <engine/binarymessenger.h>

namespace qv::client {

/// The messenger through which every client of this layer reaches the native side.
///
/// The module's entry routine sets it once from the engine; tests set the module side of their
/// own messenger pair. Clients used before it is set behave as calls to a channel without a
/// handler.
class ClientBinding
{
public:
    static void setMessenger(engine::BinaryMessenger *messenger);
    static engine::BinaryMessenger *messenger();
};

} // namespace qv::client
