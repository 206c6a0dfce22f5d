#pragma once

#include "serviceerror.h"

#include <QList>
#include <QString>
#include <client/database/querysnapshot.h>
#include <db_services/reporting/failurereport.h>

namespace services_p {

/// The text that tells where a failure was caught. The toolchain has no portable stack trace,
/// so the report names the operation that caught it.
inline QString caughtIn(const char *operation)
{
    return QStringLiteral("at DBServices::") + QLatin1String(operation);
}

/// Every document of the snapshot read with the record kind's reader, in the order returned;
/// the first document that fails to read fails the whole list.
template<typename Record>
QList<Record> readAll(const qv::client::QuerySnapshot &snapshot)
{
    QList<Record> records;
    const auto documents = snapshot.docs();
    records.reserve(documents.size());
    for (const auto &document : documents)
        records.append(Record::fromJson(document.readData()));
    return records;
}

/// The blank-separated words of a text, empty pieces kept ("a  b" gives "a", "", "b").
inline QStringList splitAtBlanks(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

} // namespace services_p
