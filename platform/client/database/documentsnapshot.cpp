#include "documentsnapshot.h"

#include <atomic>
#include <cstring>
#include <value/messagereader.h>

namespace qv::client {

namespace {

enum State : int
{
    Pending,
    Running,
    Done
};

// Snapshots may be read from other threads than the one that received them: the first to
// ask runs make, any other waits for it.
template<typename Make>
void once(int &state, const Make &make)
{
    std::atomic_ref<int> done(state);
    if (done.load(std::memory_order_acquire) == Done)
        return;
    int expected = Pending;
    if (done.compare_exchange_strong(expected, Running, std::memory_order_acquire)) {
        make();
        done.store(Done, std::memory_order_release);
        done.notify_all();
        return;
    }
    while (done.load(std::memory_order_acquire) != Done)
        done.wait(Running, std::memory_order_acquire);
}

// Field names are short: comparing them inline, rather than through the general comparison,
// counted over the many fields of a large result.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

} // namespace

// A document's fields, given decoded or lying in a reply with the document's id and path.
// Those of a reply are gathered in one array while the reply is read, so they are moved only
// then, before anyone reads them.
class DocumentSnapshot::Fields
{
public:
    explicit Fields(ValueMap data)
        : m_dataState(Done)
        , m_data(std::move(data))
    {}

    Fields(QByteArrayView id, QByteArrayView path, QByteArrayView encoded, const FieldNames *names)
        : m_idBytes(id)
        , m_pathBytes(path)
        , m_encoded(encoded)
        , m_names(names)
        , m_textState(Pending)
    {}

    bool inReply() const { return m_names; }

    const QString &id() const
    {
        texts();
        return m_id;
    }

    const QString &path() const
    {
        texts();
        return m_path;
    }

    const ValueMap &data() const
    {
        once(m_dataState, [this] { m_data = decode(); });
        return m_data;
    }

    ValueMap decoded() const
    {
        // The encoded bytes stay as they came, so any thread may decode them on its own.
        if (std::atomic_ref<int>(m_dataState).load(std::memory_order_acquire) == Done)
            return m_data;
        return decode();
    }

private:
    void texts() const
    {
        once(m_textState, [this] {
            m_id = MessageReader::decodedText(m_idBytes);
            m_path = MessageReader::decodedText(m_pathBytes);
        });
    }

    // The bytes were checked on arrival, so they decode to the map they held then.
    ValueMap decode() const { return CheckedDecoder::map(m_encoded, m_names); }

    QByteArrayView m_idBytes;
    QByteArrayView m_pathBytes;
    QByteArrayView m_encoded;
    const FieldNames *m_names = nullptr;
    mutable int m_textState = Done;
    mutable int m_dataState = Pending;
    mutable QString m_id;
    mutable QString m_path;
    mutable ValueMap m_data;
};

// What the documents of one reply share: its bytes, in which their views lie, their names and
// their fields.
class DocumentSnapshot::ReplyDocuments::Reply
{
public:
    explicit Reply(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {}

    const QByteArray m_bytes;
    FieldNames m_names;
    std::vector<Fields> m_fields;
};

void DocumentSnapshot::FieldNames::note(QByteArrayView utf8)
{
    // Documents of one kind share their names; a reply of many kinds of names stops here.
    constexpr size_t maxNames = 64;
    if (m_names.size() < maxNames && !find(utf8))
        m_names.emplace_back(utf8.toByteArray(), MessageReader::decodedText(utf8));
}

const QString *DocumentSnapshot::FieldNames::find(QByteArrayView utf8, qsizetype hint) const
{
    // Documents of one kind mostly hold their fields in one order, the order noted first.
    if (hint >= 0 && hint < qsizetype(m_names.size()) &&
        sameName(m_names[size_t(hint)].first, utf8))
        return &m_names[size_t(hint)].second;
    for (const auto &[bytes, name] : m_names) {
        if (sameName(bytes, utf8))
            return &name;
    }
    return nullptr;
}

DocumentSnapshot::ReplyDocuments::ReplyDocuments(QByteArray reply)
    : m_reply(std::make_shared<Reply>(std::move(reply)))
{}

DocumentSnapshot::ReplyDocuments::~ReplyDocuments() = default;

DocumentSnapshot::FieldNames &DocumentSnapshot::ReplyDocuments::names()
{
    return m_reply->m_names;
}

void DocumentSnapshot::ReplyDocuments::reserve(qsizetype documents)
{
    m_docs.reserve(documents);
    m_reply->m_fields.reserve(size_t(documents));
    m_encodedAt.reserve(size_t(documents));
}

void DocumentSnapshot::ReplyDocuments::addEncoded(QByteArrayView id, QByteArrayView path,
                                                  QByteArrayView fields)
{
    m_reply->m_fields.emplace_back(id, path, fields, &m_reply->m_names);
    m_encodedAt.push_back(m_docs.size());
    DocumentSnapshot document;
    document.m_exists = true;
    m_docs.append(std::move(document));
}

void DocumentSnapshot::ReplyDocuments::add(DocumentSnapshot document)
{
    m_docs.append(std::move(document));
}

QList<DocumentSnapshot> DocumentSnapshot::ReplyDocuments::take()
{
    // Each snapshot owns the reply through its fields, which lie in the reply's one array.
    for (size_t i = 0; i < m_encodedAt.size(); ++i)
        m_docs[m_encodedAt[i]].m_fields =
            std::shared_ptr<const Fields>(m_reply, &m_reply->m_fields[i]);
    m_encodedAt.clear();
    m_reply.reset();
    return std::exchange(m_docs, {});
}

DocumentSnapshot::DocumentSnapshot(QString id, QString path, bool exists, ValueMap data)
    : m_id(std::move(id))
    , m_path(std::move(path))
    , m_exists(exists)
    , m_fields(data.isEmpty() ? nullptr : std::make_shared<const Fields>(std::move(data)))
{}

const QString &DocumentSnapshot::id() const
{
    return m_fields && m_fields->inReply() ? m_fields->id() : m_id;
}

const QString &DocumentSnapshot::path() const
{
    return m_fields && m_fields->inReply() ? m_fields->path() : m_path;
}

const ValueMap &DocumentSnapshot::data() const
{
    static const ValueMap none;
    return m_fields ? m_fields->data() : none;
}

ValueMap DocumentSnapshot::readData() const
{
    return m_fields ? m_fields->decoded() : ValueMap();
}

bool operator==(const DocumentSnapshot &a, const DocumentSnapshot &b)
{
    return a.id() == b.id() && a.path() == b.path() && a.m_exists == b.m_exists &&
           a.data() == b.data();
}

} // namespace qv::client
