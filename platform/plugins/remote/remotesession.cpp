/*
 * Holds the bearer token and user record in memory, mirrored to one file in the data folder. The
 * constructor loads the file once, store and updateUser rewrite it whole through save, and clear
 * empties both and deletes it.
 */
#include "remotesession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <value/messagecodec.h>

namespace qv::plugins {

RemoteSession::RemoteSession(const QString &dataFolder)
    : m_file(QDir(dataFolder).filePath(QStringLiteral("server-session")))
{
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A damaged file is a signed-out computer, never a failure.
    const std::optional<Value> stored = MessageCodec::decode(file.read(64 * 1024));
    if (!stored || !stored->isMap())
        return;
    m_token = stored->toMap().value(QStringLiteral("token")).toBytes();
    m_user = stored->toMap().value(QStringLiteral("user"));
    // Token and user are dropped together, so a token without a map user, or a user without a
    // token, reads as signed out.
    if (m_token.isEmpty() || !m_user.isMap()) {
        m_token.clear();
        m_user = Value();
    }
}

bool RemoteSession::store(const QByteArray &token, const Value &user)
{
    // An empty token keeps the current one.
    if (!token.isEmpty())
        m_token = token;
    m_user = user;
    return save();
}

bool RemoteSession::updateUser(const Value &user)
{
    if (user.isNull())
        return clear();
    m_user = user;
    return save();
}

bool RemoteSession::clear()
{
    m_token.clear();
    m_user = Value();
    return !QFile::exists(m_file) || QFile::remove(m_file);
}

bool RemoteSession::save()
{
    if (!QDir().mkpath(QFileInfo(m_file).absolutePath()))
        return false;
    // QSaveFile replaces the file only on commit, so a failed write leaves the previous session on
    // disk.
    QSaveFile file(m_file);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                             QFile::WriteUser))
        return false;
    file.write(MessageCodec::encode(
        ValueMap{{QStringLiteral("token"), m_token}, {QStringLiteral("user"), m_user}}));
    return file.commit();
}

} // namespace qv::plugins
