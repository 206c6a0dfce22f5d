#include "documentsnapshot.h"

namespace qv::client {

DocumentSnapshot::DocumentSnapshot(QString id, QString path, bool exists, ValueMap data)
    : m_id(std::move(id))
    , m_path(std::move(path))
    , m_exists(exists)
    , m_data(std::move(data))
{}

} // namespace qv::client
