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
    // A named task: GCC 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<engine::MethodResult> call = methodChannel.call(method, arguments);
    const engine::MethodResult result = co_await call;
    if (result.isError())
        throw BackendError(plugin, result.error().code, result.error().message,
                           result.error().details);
    if (result.isNotImplemented())
        throw BackendError(plugin, QStringLiteral("unavailable"),
                           QStringLiteral("The %1 service is not available.").arg(plugin));
    co_return result.value();
}

} // namespace qv::client
