#pragma once

#include <QCoroTask>
#include <QPointer>
#include <engine/methodchannel.h>

namespace qv::plugins {

class RemoteBackend;

/// The storage plugin's calls on a server deployment: a local file travels to and from the
/// server chunk by chunk, so memory stays bounded whatever its size, and a download replaces the
/// local file only once it is complete.
class RemoteTransfer
{
public:
    static QCoro::Task<engine::MethodResult> upload(QPointer<RemoteBackend> remote, QString name,
                                                    QString localFile);
    static QCoro::Task<engine::MethodResult> download(QPointer<RemoteBackend> remote, QString name,
                                                      QString localFile);
};

} // namespace qv::plugins
