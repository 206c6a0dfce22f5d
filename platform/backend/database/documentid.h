#pragma once

#include <QString>

namespace qv::backend {

/// Ids for new documents: 20 characters of A-Z, a-z and 0-9 drawn from the system's secure
/// random source, so ids neither collide in practice nor reveal when or where they were made.
class DocumentId
{
public:
    static constexpr int length = 20;
    static QString generate();
};

} // namespace qv::backend
