#pragma once

#include "summaryarchive.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <db_schema/qvcase.h>
#include <db_schema/qvversion.h>

class DBServices;

/// The steps of the case summary export that need no screen.
class SummaryExport
{
public:
    /// The archive of the report and of every document added or modified in a sent version in
    /// which userId takes part. Versions are numbered from 1 over the user's versions, oldest
    /// first, drafts included. A document missing from the cache is downloaded into it first.
    /// Throws when a document cannot be read.
    static QCoro::Task<SummaryArchive> collect(DBServices *services, QVCase qvCase, QString userId,
                                               QString appDirectory, QByteArray report);

    /// Writes bytes to path; an existing file is replaced only once the new one is complete.
    /// Throws ServiceError when the write fails.
    static void write(const QString &path, const QByteArray &bytes);

    /// Oldest first; versions published at the same time keep their order.
    static void sortByPublished(QList<QVVersion> &versions);
};
