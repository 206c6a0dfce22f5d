#pragma once

#include <QString>
#include <value/value.h>

namespace qv::client {

/// One document as read at one moment: its id and path, whether it exists and its fields
/// (empty when it does not exist).
class DocumentSnapshot
{
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(QString id, QString path, bool exists, ValueMap data);

    const QString &id() const { return m_id; }
    const QString &path() const { return m_path; }
    bool exists() const { return m_exists; }
    const ValueMap &data() const { return m_data; }

    friend bool operator==(const DocumentSnapshot &, const DocumentSnapshot &) = default;

private:
    QString m_id;
    QString m_path;
    bool m_exists = false;
    ValueMap m_data;
};

} // namespace qv::client
