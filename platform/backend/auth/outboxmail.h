#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace qv::backend {

/// One mail of the outbox, as read back from its .eml file.
struct OutboxMail
{
    QString filePath;
    QString from;
    QString to;
    QString subject;
    QDateTime date;
    QString body;
    /// The http addresses in the body, in order.
    QList<QUrl> links;
};

} // namespace qv::backend
