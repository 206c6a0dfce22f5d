/*
 * Sends a fully percent-encoded URL over the url_opener channel as a canLaunch or launch request
 * and reduces the answer to one boolean.
 */
#include "urlopener.h"

#include <client/core/clientbinding.h>
#include <engine/methodchannel.h>

namespace qv::client {

namespace {

QCoro::Task<bool> ask(QString method, QUrl url)
{
    const engine::MethodChannel channel(ClientBinding::messenger(),
                                        QStringLiteral("quorvel/url_opener"));
    const Value arguments = ValueMap{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}};
    const engine::MethodResult result = co_await channel.call(method, arguments);
    // An error reply gives false, as does an unanswered call or a false reply.
    co_return result.isSuccess() && result.value().toBool();
}

} // namespace

QCoro::Task<bool> UrlOpener::canLaunch(QUrl url)
{
    return ask(QStringLiteral("canLaunch"), std::move(url));
}

QCoro::Task<bool> UrlOpener::launch(QUrl url)
{
    return ask(QStringLiteral("launch"), std::move(url));
}

} // namespace qv::client
