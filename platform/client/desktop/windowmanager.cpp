/*
 * Sends requests without arguments on the window_manager channel. Any outcome other than success
 * becomes a thrown BackendError, so callers see either completion or an exception.
 */
#include "windowmanager.h"

#include <client/core/backenderror.h>
#include <client/core/clientbinding.h>
#include <engine/methodchannel.h>

namespace qv::client {

namespace {

QCoro::Task<> request(QString method)
{
    const engine::MethodChannel channel(ClientBinding::messenger(),
                                        QStringLiteral("quorvel/window_manager"));
    const engine::MethodResult result = co_await channel.call(method);
    // A plugin error keeps its own code and message. A method nobody answers becomes
    // "unavailable", for example "The window manager does not answer show.".
    if (result.isError())
        throw BackendError(QStringLiteral("window_manager"), result.error().code,
                           result.error().message);
    if (result.isNotImplemented())
        throw BackendError(QStringLiteral("window_manager"), QStringLiteral("unavailable"),
                           QStringLiteral("The window manager does not answer ") + method +
                               QLatin1Char('.'));
}

} // namespace

QCoro::Task<> WindowManager::ensureInitialized()
{
    return request(QStringLiteral("ensureInitialized"));
}

QCoro::Task<> WindowManager::show()
{
    return request(QStringLiteral("show"));
}

QCoro::Task<> WindowManager::focus()
{
    return request(QStringLiteral("focus"));
}

} // namespace qv::client
