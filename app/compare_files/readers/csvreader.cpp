/*
 * Parses CSV text with a one-pass state machine. CsvParser walks the characters once, gathering
 * the current field in m_field and the current row in m_row. On each separator or CR LF it turns
 * the field into a CsvField, or the row into a finished row. Quoting only changes how characters
 * are gathered; endField() decides each field's kind. readFile() reads UTF-8 and passes the text
 * to parse(), and tabbedText() flattens rows for the comparison view.
 */
#include "csvreader.h"

#include "localfile.h"
#include "numbertext.h"

namespace qv::readers {

namespace {

enum class State
{
    FieldStart,
    Unquoted,
    Quoted,
    QuoteInQuoted, // a quote inside a quoted field: doubled, or the closing one
    AfterQuoted,   // text after a closing quote
};

class CsvParser
{
public:
    QList<CsvRow> run(QStringView text)
    {
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = text[i];
            // This is computed before the switch, so a CR ends the row only when an LF follows. A
            // lone CR or LF is kept as field text.
            const bool rowEnd = c == u'\r' && i + 1 < size && text[i + 1] == u'\n';
            switch (m_state) {
            case State::FieldStart:
                // Only a quote at the very start of a field opens quoting. m_quoted stays set
                // until endField, so even an empty quoted field becomes Text.
                if (c == u'"') {
                    m_quoted = true;
                    m_state = State::Quoted;
                } else if (!separatorOrRowEnd(c, rowEnd, i)) {
                    m_field += c;
                    m_state = State::Unquoted;
                }
                break;
            case State::Unquoted:
            // Text after a closing quote joins the quoted text: "ab"c yields the Text field abc.
            case State::AfterQuoted:
                if (!separatorOrRowEnd(c, rowEnd, i))
                    m_field += c;
                break;
            case State::Quoted:
                // Separators and CR LF are plain text here. A quote is held back until the next
                // character shows whether it is doubled.
                if (c == u'"')
                    m_state = State::QuoteInQuoted;
                else
                    m_field += c;
                break;
            case State::QuoteInQuoted:
                // In "a""b" the first inner quote moves to this state and the second adds one
                // quote, giving a"b.
                if (c == u'"') {
                    m_field += c;
                    m_state = State::Quoted;
                } else if (!separatorOrRowEnd(c, rowEnd, i)) {
                    m_field += c;
                    m_state = State::AfterQuoted;
                }
                break;
            }
        }
        // A row is pending unless the input is empty or ended with CR LF.
        if (m_state != State::FieldStart || !m_row.isEmpty()) {
            endField();
            endRow();
        }
        return m_rows;
    }

private:
    // Ends the field on "," and the row on CR LF (i moves past the LF); false for other text.
    bool separatorOrRowEnd(QChar c, bool rowEnd, qsizetype &i)
    {
        if (c == u',') {
            endField();
            return true;
        }
        if (rowEnd) {
            endField();
            endRow();
            // The LF of the CR LF is skipped so it is not read again as text.
            ++i;
            return true;
        }
        return false;
    }

    void endField()
    {
        CsvField field;
        if (m_quoted) {
            field.kind = CsvField::Kind::Text;
            field.text = m_field;
        } else if (m_field.isEmpty()) {
            field.kind = CsvField::Kind::Empty;
        } else if (std::optional<QString> number = NumberText::fromText(m_field)) {
            field.kind = CsvField::Kind::Number;
            field.text = *number;
        } else {
            field.kind = CsvField::Kind::Text;
            field.text = m_field;
        }
        m_row.append(field);
        m_field.clear();
        m_quoted = false;
        m_state = State::FieldStart;
    }

    void endRow()
    {
        m_rows.append(m_row);
        m_row.clear();
    }

    QList<CsvRow> m_rows;
    CsvRow m_row;
    QString m_field;
    bool m_quoted = false;
    State m_state = State::FieldStart;
};

} // namespace

QList<CsvRow> CsvReader::parse(QStringView text)
{
    return CsvParser().run(text);
}

ReadResult<QList<CsvRow>> CsvReader::readFile(const QString &path)
{
    ReadResult<QString> text = LocalFile::readUtf8(path);
    if (!text.ok())
        return ReadResult<QList<CsvRow>>::failure(text.error());
    return ReadResult<QList<CsvRow>>::success(parse(text.value()));
}

QString CsvReader::tabbedText(const QList<CsvRow> &rows)
{
    QString text;
    for (const CsvRow &row : rows) {
        // Each row begins with a line feed, so the text starts with one and has none at the end.
        // The row [a, Empty] gives "\na\t\t\t".
        text += QLatin1Char('\n');
        for (const CsvField &field : row) {
            if (field.hasValue())
                text += field.text + QLatin1Char('\t');
            else
                text += QLatin1String("\t\t");
        }
    }
    return text;
}

} // namespace qv::readers
