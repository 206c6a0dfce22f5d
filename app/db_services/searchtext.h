#pragma once

#include <QString>
#include <QStringList>

/// The text rules of the case search.
class SearchText
{
public:
    /// The words of a search text: split at every single blank, empty pieces kept, each
    /// lower-cased ("" gives one empty word, "a  b" gives "a", "", "b").
    static QStringList words(const QString &text);

    /// The language-independent Unicode lower-case mapping: the full mappings (U+0130 becomes
    /// "i" and a combining dot) and the final-sigma rule (a capital sigma that ends a word
    /// becomes U+03C2).
    static QString lower(const QString &text);
};
