#pragma once

#include <QString>
#include <optional>
#include <value/timestamp.h>

namespace qv {
class Value;
}

/// The text form of times in stored records: ISO-8601 local date-times.
///
/// Whole-record writes store times as local date-time texts without zone designator; partial
/// updates store native timestamps. Both forms read back to the same UTC instant.
class RecordTime
{
public:
    /// The local date-time of the instant as "YYYY-MM-DDTHH:MM:SS.mmm", followed by three more
    /// digits only when the microseconds are not zero. Years outside 0 to 9999 are written with
    /// a sign and six digits ("-000001", "+010000"); year 0 is the year before year 1.
    static QString toText(qv::Timestamp time);

    /// Parses an ISO-8601 date-time: date with or without dashes, optionally followed by 'T' or
    /// a blank and the time (minutes, seconds and fraction optional), optionally followed by
    /// 'Z' or an offset of +HH:MM, +HHMM or +HH. Without zone designator the text is local time.
    /// A fraction keeps six digits (further digits are cut off). Returns nothing when the text
    /// does not parse or names a date or time that does not exist.
    static std::optional<qv::Timestamp> fromText(const QString &text);

    /// A native timestamp as is, or a text parsed by fromText(); nothing for any other value.
    static std::optional<qv::Timestamp> fromValue(const qv::Value &value);
};
