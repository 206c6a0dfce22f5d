#include "lineencoding.h"

#include <QHash>

namespace qv::textdiff {

namespace {

class LineNumbering
{
public:
    explicit LineNumbering(QStringList &lines)
        : m_lines(lines)
    {}

    QString encode(const QString &text, qsizetype maxLines)
    {
        QString chars;
        qsizetype lineStart = 0;
        qsizetype lineEnd = -1;
        while (lineEnd < text.size() - 1) {
            lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
            if (lineEnd == -1)
                lineEnd = text.size() - 1;
            QString line = text.mid(lineStart, lineEnd + 1 - lineStart);
            const auto known = m_numbers.constFind(line);
            if (known != m_numbers.constEnd()) {
                chars += QChar(known.value());
            } else {
                if (m_lines.size() == maxLines) {
                    // Out of numbers: the rest of the text becomes one line.
                    line = text.mid(lineStart);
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
    QStringList &m_lines;
    QHash<QString, char16_t> m_numbers;
};

} // namespace

LineEncoding encodeLines(const QString &text1, const QString &text2)
{
    LineEncoding encoding;
    encoding.lines.append(QString());
    LineNumbering numbering(encoding.lines);
    encoding.chars1 = numbering.encode(text1, 40000);
    encoding.chars2 = numbering.encode(text2, 65535);
    return encoding;
}

void decodeLines(DiffList &diffs, const QStringList &lines)
{
    for (Diff &diff : diffs) {
        QString text;
        for (const QChar c : std::as_const(diff.text))
            text += lines.at(c.unicode());
        diff.text = text;
    }
}

} // namespace qv::textdiff
