#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>
#include <utility>
#include <value/value.h>
#include <vector>

namespace qv::client {

/// One document as read at one moment: its id and path, whether it exists and its fields
/// (empty when it does not exist).
///
/// Fields that arrive in their encoding are decoded when first asked for, once for every copy,
/// so that a caller that reads few of many documents pays for those alone.
class DocumentSnapshot
{
public:
    /// The field names that the documents of one reply share, each decoded once for all of
    /// them; filled while the reply is read, read-only afterwards.
    class FieldNames
    {
    public:
        /// Remembers the name given in checked UTF-8, up to a few dozen names.
        void note(QByteArrayView utf8);
        /// The decoded name, when noted.
        const QString *find(QByteArrayView utf8) const;

    private:
        std::vector<std::pair<QByteArray, QString>> m_names;
    };

    DocumentSnapshot() = default;
    DocumentSnapshot(QString id, QString path, bool exists, ValueMap data);

    /// An existing document whose fields are the map at offset in message, size bytes long,
    /// in the standard message encoding, checked already (MessageReader::skip() passed it).
    /// Names, when given, hold decoded field names to share.
    static DocumentSnapshot fromEncoded(QString id, QString path, QByteArray message,
                                        qsizetype offset, qsizetype size,
                                        std::shared_ptr<const FieldNames> names = nullptr);

    const QString &id() const { return m_id; }
    const QString &path() const { return m_path; }
    bool exists() const { return m_exists; }
    const ValueMap &data() const;
    /// The fields as data() gives them, decoded for this call alone while they are still
    /// encoded: for a caller that reads every document once and keeps what it made of them,
    /// so that the memory of one document's fields serves the next.
    ValueMap readData() const;

    friend bool operator==(const DocumentSnapshot &a, const DocumentSnapshot &b);

private:
    class Fields;

    QString m_id;
    QString m_path;
    bool m_exists = false;
    std::shared_ptr<const Fields> m_fields;
};

} // namespace qv::client
