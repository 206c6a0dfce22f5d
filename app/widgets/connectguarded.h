#pragma once

#include "handlererrors.h"

#include <QMetaMethod>
#include <QObject>
#include <type_traits>
#include <utility>

namespace GuardedConnectDetail {

// Like a slot, the handler may take fewer arguments than the signal gives (then none).
template<typename Handler>
auto guarded(QString where, Handler handler)
{
    return [where = std::move(where), handler = std::move(handler)](auto &&...arguments) mutable {
        HandlerErrors::run(where, [&] {
            if constexpr (std::is_invocable_v<Handler &, decltype(arguments)...>)
                std::invoke(handler, std::forward<decltype(arguments)>(arguments)...);
            else
                std::invoke(handler);
        });
    };
}

template<typename Signal>
QString where(const QObject *context, Signal signal)
{
    return QLatin1String(context->metaObject()->className()) + QLatin1Char(' ') +
           QString::fromLatin1(QMetaMethod::fromSignal(signal).name());
}

} // namespace GuardedConnectDetail

/// The one way the application connects its own code to a signal: QObject::connect with a
/// handler that runs inside the error boundary, so that an error it throws is reported through
/// HandlerErrors ("ContextClass signalName") and the process goes on.
///
/// handler: a function object, or a member function of receiver. The connection ends with
/// context (receiver), as QObject::connect's does. Forwarding a signal to another signal, or to
/// a slot of the toolkit's own classes that cannot throw, may use QObject::connect directly.
template<typename Sender, typename Signal, typename Handler>
QMetaObject::Connection
connectGuarded(const Sender *sender, Signal signal, const QObject *context, Handler handler,
               Qt::ConnectionType type =
                   Qt::AutoConnection) requires(!std::is_member_function_pointer_v<Handler>)
{
    return QObject::connect(sender, signal, context,
                            GuardedConnectDetail::guarded(
                                GuardedConnectDetail::where(context, signal), std::move(handler)),
                            type);
}

template<typename Sender, typename Signal, typename Receiver, typename Slot>
QMetaObject::Connection connectGuarded(
    const Sender *sender, Signal signal, Receiver *receiver, Slot slot,
    Qt::ConnectionType type = Qt::AutoConnection) requires std::is_member_function_pointer_v<Slot>
{
    return connectGuarded(
        sender, signal, static_cast<const QObject *>(receiver),
        [receiver, slot](auto &&...arguments) {
            if constexpr (std::is_invocable_v<Slot, Receiver *, decltype(arguments)...>)
                std::invoke(slot, receiver, std::forward<decltype(arguments)>(arguments)...);
            else
                std::invoke(slot, receiver);
        },
        type);
}
