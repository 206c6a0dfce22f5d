#include "documentsnapshot.h"

#include <atomic>
#include <value/messagecodec.h>
#include <value/messagereader.h>

namespace qv::client {

class DocumentSnapshot::Fields
{
public:
    explicit Fields(ValueMap data)
        : m_state(Decoded)
        , m_data(std::move(data))
    {}

    Fields(QByteArray message, qsizetype offset, qsizetype size,
           std::shared_ptr<const FieldNames> names)
        : m_message(std::move(message))
        , m_offset(offset)
        , m_size(size)
        , m_names(std::move(names))
    {}

    const ValueMap &data() const
    {
        // Snapshots may be read from other threads than the one that received them: one
        // decodes, any other waits for it.
        if (m_state.load(std::memory_order_acquire) == Decoded)
            return m_data;
        int expected = Encoded;
        if (m_state.compare_exchange_strong(expected, Decoding, std::memory_order_acquire)) {
            m_data = decode();
            m_state.store(Decoded, std::memory_order_release);
            m_state.notify_all();
        } else {
            while (m_state.load(std::memory_order_acquire) != Decoded)
                m_state.wait(Decoding, std::memory_order_acquire);
        }
        return m_data;
    }

    ValueMap decoded() const
    {
        // The encoded bytes stay as they came, so any thread may decode them on its own.
        if (m_state.load(std::memory_order_acquire) == Decoded)
            return m_data;
        return decode();
    }

private:
    // The bytes were checked on arrival, so they decode to the map they held then.
    ValueMap decode() const
    {
        const QByteArrayView bytes = QByteArrayView(m_message).sliced(m_offset, m_size);
        if (!m_names) {
            const std::optional<Value> decoded = MessageCodec::decode(bytes);
            return decoded ? decoded->toMap() : ValueMap();
        }
        MessageReader reader(bytes);
        quint64 count = 0;
        if (!reader.mapHeader(&count))
            return {};
        std::vector<ValueMap::Entry> entries;
        entries.reserve(size_t(count));
        for (quint64 i = 0; i < count; ++i) {
            QByteArrayView utf8;
            if (!reader.key(&utf8))
                return {};
            const QString *known = m_names->find(utf8);
            std::optional<Value> value = reader.value(1);
            if (!value)
                return {};
            entries.emplace_back(known ? *known : QString::fromUtf8(utf8), std::move(*value));
        }
        return ValueMap::fromEntries(std::move(entries)).value_or(ValueMap());
    }

    enum State
    {
        Encoded,
        Decoding,
        Decoded
    };

    mutable std::atomic<int> m_state = Encoded;
    const QByteArray m_message;
    qsizetype m_offset = 0;
    qsizetype m_size = 0;
    const std::shared_ptr<const FieldNames> m_names;
    mutable ValueMap m_data;
};

void DocumentSnapshot::FieldNames::note(QByteArrayView utf8)
{
    // Documents of one kind share their names; a reply of many kinds of names stops here.
    constexpr size_t maxNames = 64;
    if (m_names.size() < maxNames && !find(utf8))
        m_names.emplace_back(utf8.toByteArray(), QString::fromUtf8(utf8));
}

const QString *DocumentSnapshot::FieldNames::find(QByteArrayView utf8) const
{
    for (const auto &[bytes, name] : m_names) {
        if (bytes == utf8)
            return &name;
    }
    return nullptr;
}

DocumentSnapshot::DocumentSnapshot(QString id, QString path, bool exists, ValueMap data)
    : m_id(std::move(id))
    , m_path(std::move(path))
    , m_exists(exists)
    , m_fields(data.isEmpty() ? nullptr : std::make_shared<const Fields>(std::move(data)))
{}

DocumentSnapshot DocumentSnapshot::fromEncoded(QString id, QString path, QByteArray message,
                                               qsizetype offset, qsizetype size,
                                               std::shared_ptr<const FieldNames> names)
{
    DocumentSnapshot snapshot;
    snapshot.m_id = std::move(id);
    snapshot.m_path = std::move(path);
    snapshot.m_exists = true;
    snapshot.m_fields =
        std::make_shared<const Fields>(std::move(message), offset, size, std::move(names));
    return snapshot;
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
    return a.m_id == b.m_id && a.m_path == b.m_path && a.m_exists == b.m_exists &&
           a.data() == b.data();
}

} // namespace qv::client
