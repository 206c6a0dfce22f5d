#include "lineencoding.h"

#include <QHash>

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
    LineNumbering(QStringList &lines, PieceEnd pieceEnd)
        : m_lines(lines)
        , m_pieceEnd(pieceEnd)
    {}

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
                m_lines.append(line.toString());
            }
            lineStart = lineEnd + 1;
        }
        return chars;
    }

private:
    QStringList &m_lines;
    PieceEnd m_pieceEnd;
    // Views into the texts being encoded, which outlive the numbering.
    QHash<QStringView, char16_t> m_numbers;
};

LineEncoding encodePieces(QStringView text1, QStringView text2, PieceEnd pieceEnd)
{
    LineEncoding encoding;
    encoding.lines.append(QString());
    LineNumbering numbering(encoding.lines, pieceEnd);
    encoding.chars1 = numbering.encode(text1, 40000);
    encoding.chars2 = numbering.encode(text2, 65535);
    return encoding;
}

} // namespace

LineEncoding encodeLines(QStringView text1, QStringView text2)
{
    return encodePieces(text1, text2, &lineEndFrom);
}

LineEncoding encodeWords(QStringView text1, QStringView text2)
{
    return encodePieces(text1, text2, &wordEndFrom);
}

void decodeLines(DiffList &diffs, const QStringList &lines)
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

} // namespace qv::textdiff
