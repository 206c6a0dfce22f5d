#pragma once

#include <QList>
#include <QString>

namespace qv::readers {

/// One field of a CSV row.
struct CsvField
{
    enum class Kind
    {
        Empty,  ///< nothing between the separators: a field without value
        Text,   ///< text, quoted or not (a quoted field is always text, even "" or "12")
        Number, ///< an unquoted number; `text` is its own text form ("1.50" gives "1.5")
    };

    Kind kind = Kind::Empty;
    QString text;

    bool hasValue() const { return kind != Kind::Empty; }

    friend bool operator==(const CsvField &, const CsvField &) = default;
};

using CsvRow = QList<CsvField>;

} // namespace qv::readers
