#include "backendcall.h"

#include "backenderror.h"
#include "clientbinding.h"

#include <engine/methodchannel.h>

namespace qv::client {

QCoro::Task<Value> callBackend(QString plugin, QString channel, QString method, Value arguments)
{
    engine::BinaryMessenger *messenger = ClientBinding::messenger();
    if (!messenger)
        throw BackendError(plugin, QStringLiteral("unavailable"),
                           QStringLiteral("The %1 service is not available.").arg(plugin));
    const engine::MethodChannel methodChannel(messenger, channel);
    const engine::MethodResult result = co_await methodChannel.call(method, arguments);
    if (result.isError())
        throw BackendError(plugin, result.error().code, result.error().message);
    if (result.isNotImplemented())
        throw BackendError(plugin, QStringLiteral("unavailable"),
                           QStringLiteral("The %1 service is not available.").arg(plugin));
    co_return result.value();
}

} // namespace qv::client
