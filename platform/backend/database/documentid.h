#pragma once

#include <QString>
#include <QStringView>

namespace qv::backend {

/// Ids for new documents: 20 characters of A-Z, a-z and 0-9 drawn from the system's secure
/// random source, so ids neither collide in practice nor reveal when or where they were made.
class DocumentId
{
public:
    static constexpr int length = 20;
    static QString generate();
    /// The order of ids in results: by code point, which is the byte order of their UTF-8
    /// form (and so the order in which SQLite sorts them).
    static bool lessThan(QStringView a, QStringView b);
};

} // namespace qv::backend
