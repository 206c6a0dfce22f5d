#pragma once

#include "diff.h"

#include <QStringList>

namespace qv::textdiff {

/// Two texts with every line replaced by one code unit that numbers it.
///
/// `lines[0]` is empty so that no line is numbered 0; a line keeps its line feed.
struct LineEncoding
{
    QString chars1;
    QString chars2;
    QStringList lines;
};

/// Numbers the lines of both texts, text1 first. text1 may use up to 40 000 distinct lines and
/// both together up to 65 535; past that, the rest of a text is one last line.
LineEncoding encodeLines(QStringView text1, QStringView text2);

/// Numbers the words of both texts as encodeLines() numbers lines. A word is a run of letters
/// and digits with the blanks and punctuation after it; text before the first word is a word
/// of its own. Word boundaries never fall inside a surrogate pair.
LineEncoding encodeWords(QStringView text1, QStringView text2);

/// The numbering of encodeLines() and encodeWords() with the lines left as views into the
/// two texts, which must outlive it: what the engine, which keeps its texts, works with.
struct LineViews
{
    QString chars1;
    QString chars2;
    QList<QStringView> lines;
};

LineViews numberLines(QStringView text1, QStringView text2);
LineViews numberWords(QStringView text1, QStringView text2);

/// Turns the line numbers in the texts of diffs back into the lines they stand for.
void decodeLines(DiffList &diffs, const QStringList &lines);
void decodeLines(DiffList &diffs, const QList<QStringView> &lines);

} // namespace qv::textdiff
