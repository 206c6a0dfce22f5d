#include "documentsnapshot.h"

#include <atomic>
#include <value/messagecodec.h>

namespace qv::client {

class DocumentSnapshot::Fields
{
public:
    explicit Fields(ValueMap data)
        : m_state(Decoded)
        , m_data(std::move(data))
    {}

    Fields(QByteArray message, qsizetype offset, qsizetype size)
        : m_message(std::move(message))
        , m_offset(offset)
        , m_size(size)
    {}

    const ValueMap &data() const
    {
        // Snapshots may be read from other threads than the one that received them: one
        // decodes, any other waits for it.
        if (m_state.load(std::memory_order_acquire) == Decoded)
            return m_data;
        int expected = Encoded;
        if (m_state.compare_exchange_strong(expected, Decoding, std::memory_order_acquire)) {
            const std::optional<Value> decoded =
                MessageCodec::decode(QByteArrayView(m_message).sliced(m_offset, m_size));
            // The bytes were checked on arrival, so they decode to the map they held then.
            if (decoded)
                m_data = decoded->toMap();
            m_message = QByteArray();
            m_state.store(Decoded, std::memory_order_release);
            m_state.notify_all();
        } else {
            while (m_state.load(std::memory_order_acquire) != Decoded)
                m_state.wait(Decoding, std::memory_order_acquire);
        }
        return m_data;
    }

private:
    enum State
    {
        Encoded,
        Decoding,
        Decoded
    };

    mutable std::atomic<int> m_state = Encoded;
    mutable QByteArray m_message;
    qsizetype m_offset = 0;
    qsizetype m_size = 0;
    mutable ValueMap m_data;
};

DocumentSnapshot::DocumentSnapshot(QString id, QString path, bool exists, ValueMap data)
    : m_id(std::move(id))
    , m_path(std::move(path))
    , m_exists(exists)
    , m_fields(data.isEmpty() ? nullptr : std::make_shared<const Fields>(std::move(data)))
{}

DocumentSnapshot DocumentSnapshot::fromEncoded(QString id, QString path, QByteArray message,
                                               qsizetype offset, qsizetype size)
{
    DocumentSnapshot snapshot;
    snapshot.m_id = std::move(id);
    snapshot.m_path = std::move(path);
    snapshot.m_exists = true;
    snapshot.m_fields = std::make_shared<const Fields>(std::move(message), offset, size);
    return snapshot;
}

const ValueMap &DocumentSnapshot::data() const
{
    static const ValueMap none;
    return m_fields ? m_fields->data() : none;
}

bool operator==(const DocumentSnapshot &a, const DocumentSnapshot &b)
{
    return a.m_id == b.m_id && a.m_path == b.m_path && a.m_exists == b.m_exists &&
           a.data() == b.data();
}

} // namespace qv::client
