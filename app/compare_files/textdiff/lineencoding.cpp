#include "lineencoding.h"

#include <QHash>
#include <algorithm>

namespace qv::textdiff {

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

// Index of the last code unit of the line that starts at start.
qsizetype lineEndFrom(QStringView text, qsizetype start)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    return end == -1 ? text.size() - 1 : end;
}

// Index of the last code unit of the word that starts at start: its letters and digits, then
// everything up to the next letter or digit.
qsizetype wordEndFrom(QStringView text, qsizetype start)
{
    qsizetype at = start;
    while (at < text.size() && isWordCharacter(text.at(at)))
        ++at;
    while (at < text.size() && !isWordCharacter(text.at(at)))
        ++at;
    return at - 1;
}

using PieceEnd = qsizetype (*)(QStringView, qsizetype);

class LineNumbering
{
public:
    LineNumbering(QList<QStringView> &lines, PieceEnd pieceEnd, qsizetype expectedLines)
        : m_lines(lines)
        , m_pieceEnd(pieceEnd)
    {
        m_numbers.reserve(expectedLines);
    }

    QString encode(QStringView text, qsizetype maxLines)
    {
        QString chars;
        qsizetype lineStart = 0;
        qsizetype lineEnd = -1;
        while (lineEnd < text.size() - 1) {
            lineEnd = m_pieceEnd(text, lineStart);
            QStringView line = text.sliced(lineStart, lineEnd + 1 - lineStart);
            const auto known = m_numbers.constFind(line);
            if (known != m_numbers.constEnd()) {
                chars += QChar(known.value());
            } else {
                if (m_lines.size() == maxLines) {
                    // Out of numbers: the rest of the text becomes one line.
                    line = text.sliced(lineStart);
                    lineEnd = text.size();
                }
                const auto number = static_cast<char16_t>(m_lines.size());
                chars += QChar(number);
                m_numbers.insert(line, number);
                m_lines.append(line);
            }
            lineStart = lineEnd + 1;
        }
        return chars;
    }

private:
    QList<QStringView> &m_lines;
    PieceEnd m_pieceEnd;
    // Views into the texts being encoded, which outlive the numbering.
    QHash<QStringView, char16_t> m_numbers;
};

constexpr qsizetype maxLines1 = 40000;
constexpr qsizetype maxLines2 = 65535;

LineViews numberPieces(QStringView text1, QStringView text2, PieceEnd pieceEnd,
                       qsizetype expectedLines)
{
    LineViews encoding;
    encoding.lines.append(QStringView());
    LineNumbering numbering(encoding.lines, pieceEnd, expectedLines);
    encoding.chars1 = numbering.encode(text1, maxLines1);
    encoding.chars2 = numbering.encode(text2, maxLines2);
    return encoding;
}

LineEncoding ownedLines(const LineViews &views)
{
    LineEncoding encoding{views.chars1, views.chars2, {}};
    encoding.lines.reserve(views.lines.size());
    for (const QStringView line : views.lines)
        encoding.lines.append(line.toString());
    return encoding;
}

template<typename Lines>
void decodeWith(DiffList &diffs, const Lines &lines)
{
    for (Diff &diff : diffs) {
        qsizetype length = 0;
        for (const QChar c : std::as_const(diff.text))
            length += lines.at(c.unicode()).size();
        QString text;
        text.reserve(length);
        for (const QChar c : std::as_const(diff.text))
            text += lines.at(c.unicode());
        diff.text = text;
    }
}

} // namespace

LineViews numberLines(QStringView text1, QStringView text2)
{
    // Most lines of a compared pair are in the older text; the table is laid out once for
    // them instead of growing step by step.
    const qsizetype expected = std::min(text1.count(QLatin1Char('\n')) + 1, maxLines2);
    return numberPieces(text1, text2, &lineEndFrom, expected);
}

LineViews numberWords(QStringView text1, QStringView text2)
{
    return numberPieces(text1, text2, &wordEndFrom, 0);
}

LineEncoding encodeLines(QStringView text1, QStringView text2)
{
    return ownedLines(numberLines(text1, text2));
}

LineEncoding encodeWords(QStringView text1, QStringView text2)
{
    return ownedLines(numberWords(text1, text2));
}

void decodeLines(DiffList &diffs, const QStringList &lines)
{
    decodeWith(diffs, lines);
}

void decodeLines(DiffList &diffs, const QList<QStringView> &lines)
{
    decodeWith(diffs, lines);
}

} // namespace qv::textdiff
