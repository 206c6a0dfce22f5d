#pragma once

#include <QList>
#include <QString>
#include <value/value.h>

namespace qv::backend {

/// One document as read: where it lives, whether it exists and, if so, its fields.
struct StoredDocument
{
    QString id;
    QString path;
    bool exists = false;
    ValueMap data;

    friend bool operator==(const StoredDocument &, const StoredDocument &) = default;
};

using QueryResult = QList<StoredDocument>;

} // namespace qv::backend
