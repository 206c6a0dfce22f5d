#pragma once

#include "urlopener.h"

#include <QString>

/// The URL opener of the native side, reached through the client binding's messenger.
///
/// Methods on channelName(), each with the argument map {"url": <address as text>} and a truth
/// value as answer: "canOpen" and "openExternal".
class ChannelUrlOpener : public UrlOpener
{
public:
    static QString channelName();

    QCoro::Task<bool> canOpen(QUrl url) override;
    QCoro::Task<bool> openExternal(QUrl url) override;

private:
    static QCoro::Task<bool> call(QString method, QUrl url);
};
