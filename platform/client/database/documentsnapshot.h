#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <memory>
#include <utility>
#include <value/checkeddecoder.h>
#include <value/value.h>
#include <vector>

namespace qv::client {

/// One document as read at one moment: its id and path, whether it exists and its fields
/// (empty when it does not exist).
///
/// The documents of a query's reply keep their id, path and fields in the reply's bytes and
/// decode each when first asked for, once for every copy, so that a caller that reads few of
/// many documents pays for those alone. They share the reply: while any of them is kept, the
/// reply and the fields decoded of all of them are kept too.
class DocumentSnapshot
{
public:
    /// The field names that the documents of one reply share, each decoded once for all of
    /// them; filled while the reply is read, read-only afterwards.
    class FieldNames final : public CheckedDecoder::KnownKeys
    {
    public:
        /// Remembers the name given in checked UTF-8, up to a few dozen names.
        void note(QByteArrayView utf8);
        /// The decoded name, when noted; hint, the name's place among the fields, is looked at
        /// first.
        const QString *find(QByteArrayView utf8, qsizetype hint = -1) const override;

    private:
        std::vector<std::pair<QByteArray, QString>> m_names;
    };

    /// Gathers the snapshots of one reply's documents, which share the reply and its field
    /// names, in the reply's order.
    class ReplyDocuments
    {
    public:
        explicit ReplyDocuments(QByteArray reply);
        ReplyDocuments(const ReplyDocuments &) = delete;
        ReplyDocuments &operator=(const ReplyDocuments &) = delete;
        ~ReplyDocuments();

        /// The names that the reply's documents share, for the reader to note.
        FieldNames &names();
        void reserve(qsizetype documents);
        /// An existing document whose id and path are texts and whose fields are a map in the
        /// standard message encoding, all in the reply's bytes and checked already (by
        /// MessageReader::text() and MessageReader::skip()).
        void addEncoded(QByteArrayView id, QByteArrayView path, QByteArrayView fields);
        /// A document as read, without encoded fields.
        void add(DocumentSnapshot document);
        /// The snapshots gathered; the gatherer is spent afterwards.
        QList<DocumentSnapshot> take();

    private:
        class Reply;

        std::shared_ptr<Reply> m_reply;
        QList<DocumentSnapshot> m_docs;
        // Where the documents of the reply's encoded ones are among m_docs, in their order.
        std::vector<qsizetype> m_encodedAt;
    };

    DocumentSnapshot() = default;
    DocumentSnapshot(QString id, QString path, bool exists, ValueMap data);

    const QString &id() const;
    const QString &path() const;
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
