#pragma once

#include <QString>

namespace qv::backend {

/// The note beside a store's file that the store was created there once.
///
/// SQLite takes an empty file for a new, empty database; so without the note an emptied file
/// (a copy that failed, a full disk, a sync tool) would be started afresh and its data taken
/// for never having been there.
class StoreMarker
{
public:
    /// The note of storeFile, in the same folder.
    static QString fileName(const QString &storeFile);
    /// Whether storeFile is empty though the note says it held a store: damage, never a first
    /// start. A missing file is not counted (removing it is how a person starts over).
    static bool isEmptiedStore(const QString &storeFile);
    /// Writes the note when it is missing; call once the store is open and ready. Returns
    /// false when it cannot be written (the store still works, unguarded).
    static bool mark(const QString &storeFile);
    /// The message for an emptied store, naming the files and what to do.
    static QString emptiedMessage(const QString &storeFile);
};

} // namespace qv::backend
