#pragma once

#include <QtGlobal>

namespace qv {

// The type tags that start every value of the standard message codec.
enum MessageTag : quint8
{
    TagNull = 0,
    TagFalse = 1,
    TagTrue = 2,
    TagInt = 3,
    TagDouble = 4,
    TagString = 5,
    TagBytes = 6,
    TagTimestamp = 7,
    TagList = 8,
    TagMap = 9,
};

} // namespace qv
