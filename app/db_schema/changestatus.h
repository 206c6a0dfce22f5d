#pragma once

#include <QtGlobal>

/// The values of "status" and "orgStatus" in version document and version user records.
/// They are stored as whole numbers; a record read from the database may hold any number.
namespace ChangeStatus {
inline constexpr qint64 added = 1;
inline constexpr qint64 modified = 2;
inline constexpr qint64 removed = 3;
inline constexpr qint64 unchanged = 4;
} // namespace ChangeStatus
