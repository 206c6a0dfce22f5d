/*
 * Passes canOpen and openExternal to the native URL opener over a method channel and returns its
 * truth value. A method the native side does not implement, an error it reports, or an answer that
 * is not a boolean becomes a PaymentError.
 */
#include "channelurlopener.h"

#include "paymenterror.h"

#include <client/core/clientbinding.h>
#include <engine/methodchannel.h>

using qv::engine::MethodChannel;
using qv::engine::MethodResult;

QString ChannelUrlOpener::channelName()
{
    return QStringLiteral("quorvel/url_opener");
}

QCoro::Task<bool> ChannelUrlOpener::canOpen(QUrl url)
{
    return call(QStringLiteral("canOpen"), std::move(url));
}

QCoro::Task<bool> ChannelUrlOpener::openExternal(QUrl url)
{
    return call(QStringLiteral("openExternal"), std::move(url));
}

QCoro::Task<bool> ChannelUrlOpener::call(QString method, QUrl url)
{
    // A new channel is made on the binding's messenger for each call, so nothing is kept between
    // calls.
    const MethodChannel channel(qv::client::ClientBinding::messenger(), channelName());
    qv::ValueMap arguments;
    // The address is sent fully percent-encoded, so the native side receives it as unambiguous
    // text.
    arguments.insert(QStringLiteral("url"), url.toString(QUrl::FullyEncoded));
    const MethodResult result = co_await channel.call(method, qv::Value(arguments));
    if (result.isNotImplemented())
        throw PaymentError(QStringLiteral("No URL opener answers %1").arg(method));
    if (result.isError()) {
        throw PaymentError(
            QStringLiteral("[url_opener/%1] %2").arg(result.error().code, result.error().message));
    }
    if (!result.value().isBool())
        throw PaymentError(QStringLiteral("The URL opener answered %1 with a %2")
                               .arg(method, result.value().typeName()));
    co_return result.value().toBool();
}
