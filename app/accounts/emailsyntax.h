#pragma once

#include <QString>

/// The address form that the account forms accept: a local part (dot-separated atoms, or a
/// quoted string with folding white space and escaped characters), "@", and a domain of at
/// least two labels whose last label ends in letters.
///
/// The test looks at UTF-16 code units; characters outside the basic plane never match.
class EmailSyntax
{
public:
    /// Whether text, exactly as given (nothing trimmed, nothing folded), is such an address.
    /// The forms pass the lower-cased text, since the letter classes are lower case only.
    static bool isValid(const QString &text);
};
