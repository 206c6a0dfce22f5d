#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace qv::readers {

/// The text form in which a number read from a file is shown.
class NumberText
{
public:
    /// The text form of a number written in text: plain integers that fit in 64 bits as
    /// themselves without sign "+" or leading zeros ("007" gives "7"); other decimal numbers,
    /// with optional fraction and exponent ("1.50", ".5", "2e3"), in the shortest form that
    /// reads back as the same double ("1.5", "0.5", "2000"). Nothing when the text is not such
    /// a number, has blanks around it, is an integer too long for 64 bits (its digits would
    /// change) or overflows a double.
    static std::optional<QString> fromText(QStringView text);

    /// The shortest text that reads back as the value: fixed notation from 1e-6 up to 1e21,
    /// without a fraction when the value is whole; exponent notation ("1e+21", "1.5e-7")
    /// outside that range.
    static QString fromDouble(double value);
};

} // namespace qv::readers
