#pragma once

#include <QString>

namespace qv::readers {

/// The value of a workbook cell with the text form in which it is shown.
struct CellValue
{
    enum class Type
    {
        Text,    ///< shared, inline or formula text, or a date stored as text
        Number,  ///< `text` is NumberText's form of the stored number
        Boolean, ///< `text` is "TRUE" or "FALSE"
        Error,   ///< `text` is the error's code, such as "#DIV/0!"
    };

    Type type = Type::Text;
    QString text;

    friend bool operator==(const CellValue &, const CellValue &) = default;
};

} // namespace qv::readers
