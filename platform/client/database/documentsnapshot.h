#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <value/value.h>

namespace qv::client {

/// One document as read at one moment: its id and path, whether it exists and its fields
/// (empty when it does not exist).
///
/// Fields that arrive in their encoding are decoded when first asked for, once for every copy,
/// so that a caller that reads few of many documents pays for those alone.
class DocumentSnapshot
{
public:
    DocumentSnapshot() = default;
    DocumentSnapshot(QString id, QString path, bool exists, ValueMap data);

    /// An existing document whose fields are the map at offset in message, size bytes long,
    /// in the standard message encoding, checked already (MessageReader::skip() passed it).
    static DocumentSnapshot fromEncoded(QString id, QString path, QByteArray message,
                                        qsizetype offset, qsizetype size);

    const QString &id() const { return m_id; }
    const QString &path() const { return m_path; }
    bool exists() const { return m_exists; }
    const ValueMap &data() const;

    friend bool operator==(const DocumentSnapshot &a, const DocumentSnapshot &b);

private:
    class Fields;

    QString m_id;
    QString m_path;
    bool m_exists = false;
    std::shared_ptr<const Fields> m_fields;
};

} // namespace qv::client
