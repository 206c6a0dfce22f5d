#pragma once

#include "value.h"

#include <QByteArrayView>
#include <QString>
#include <vector>

namespace qv {

/// Decodes a value that MessageReader::skip() has passed already, to the very value that
/// MessageReader::value() gives, for receivers that check a message on arrival and decode its
/// parts later.
///
/// Nothing is checked again, and the short texts of one decoding share one block of memory
/// rather than taking one each: decoding many small records, their allocations were most of the
/// time. A text that is kept keeps its block, a few times the size of its own record at most.
/// Bytes that skip() did not pass decode to some value of their own, never out of bounds.
class CheckedDecoder
{
public:
    /// The decoded names of a map's keys that the caller holds already, shared by the maps of
    /// many records.
    class KnownKeys
    {
    public:
        /// The decoded key, when known; at, the key's place in its map, may serve as a hint.
        virtual const QString *find(QByteArrayView utf8, qsizetype at) const = 0;

    protected:
        ~KnownKeys() = default;
    };

    static Value value(QByteArrayView checked);
    /// The map that checked holds, its own keys taken from known where it has them; an empty
    /// map when checked holds no map.
    static ValueMap map(QByteArrayView checked, const KnownKeys *known = nullptr);

private:
    class Builder;

    static ValueMap unique(std::vector<ValueMap::Entry> entries);
};

} // namespace qv
