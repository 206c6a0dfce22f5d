#include "clientbinding.h"

namespace qv::client {

namespace {

QPointer<engine::BinaryMessenger> &current()
{
    static QPointer<engine::BinaryMessenger> messenger;
    return messenger;
}

} // namespace

void ClientBinding::setMessenger(engine::BinaryMessenger *messenger)
{
    current() = messenger;
}

engine::BinaryMessenger *ClientBinding::messenger()
{
    return current();
}

} // namespace qv::client
