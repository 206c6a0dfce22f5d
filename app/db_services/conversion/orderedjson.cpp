/*
 * Parses bytes into qv::Value by recursive descent, keeping object members in the order they
 * appear. parse first checks that the whole text is valid UTF-8. Parser then walks the bytes once,
 * using a single position that every method advances. document requires exactly one value followed
 * only by blanks. Every error throws ConversionError naming the problem and the byte offset where
 * it was met, and nesting beyond maximumDepth is refused.
 */
#include "orderedjson.h"

#include "conversionerror.h"

#include <QStringDecoder>
#include <cmath>
#include <cstdlib>

namespace {

// Deep enough for any answer of the service, shallow enough to keep the stack small.
constexpr int maximumDepth = 128;

// Holds a reference to the text, so a Parser must not outlive it; parse uses one only within a
// single expression.
class Parser
{
public:
    explicit Parser(const QByteArray &text)
        : m_text(text)
    {}

    qv::Value document()
    {
        qv::Value value = parseValue(0);
        skipBlanks();
        // Trailing content fails: "{} x" stops at offset 3.
        if (m_position != m_text.size())
            fail("unexpected text after the value");
        return value;
    }

private:
    [[noreturn]] void fail(const char *problem) const
    {
        throw ConversionError(QStringLiteral("The answer is not JSON: %1 at offset %2")
                                  .arg(QLatin1String(problem))
                                  .arg(m_position));
    }

    bool atEnd() const { return m_position >= m_text.size(); }
    // Yields '\0' past the end, which matches no expected character, so running out of text fails
    // in whichever step needed more. A real NUL byte in the text is treated the same way.
    char peek() const { return atEnd() ? '\0' : m_text.at(m_position); }

    void skipBlanks()
    {
        while (!atEnd()) {
            const char c = m_text.at(m_position);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_position;
        }
    }

    // Compares and consumes byte by byte. "tru" fails here as an unknown literal, while "trueX"
    // passes here and fails at the caller that expects a separator or the end.
    void expectWord(const char *word)
    {
        for (const char *c = word; *c; ++c) {
            if (peek() != *c)
                fail("unknown literal");
            ++m_position;
        }
    }

    qv::Value parseValue(int depth)
    {
        // The top value is at depth 0 and each container's elements sit one deeper. So 129 nested
        // brackets pass, while the 130th bracket sits at depth 129 and fails.
        if (depth > maximumDepth)
            fail("nesting too deep");
        skipBlanks();
        switch (peek()) {
        case '{':
            return parseObject(depth);
        case '[':
            return parseArray(depth);
        case '"':
            return parseString();
        case 't':
            expectWord("true");
            return qv::Value(true);
        case 'f':
            expectWord("false");
            return qv::Value(false);
        case 'n':
            expectWord("null");
            return qv::Value();
        // Anything else, including the end of the text, goes to parseNumber, which reports an
        // unexpected character when no number starts here.
        default:
            return parseNumber();
        }
    }

    qv::Value parseObject(int depth)
    {
        ++m_position; // {
        qv::ValueMap map;
        skipBlanks();
        if (peek() == '}') {
            ++m_position;
            return map;
        }
        while (true) {
            // Checked on every pass, so a trailing comma such as {"a":1,} fails as a missing
            // member name.
            skipBlanks();
            if (peek() != '"')
                fail("expected a member name");
            const QString name = parseString();
            skipBlanks();
            if (peek() != ':')
                fail("expected ':'");
            ++m_position;
            map.insert(name, parseValue(depth + 1));
            skipBlanks();
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            if (peek() == '}') {
                ++m_position;
                return map;
            }
            fail("expected ',' or '}'");
        }
    }

    qv::Value parseArray(int depth)
    {
        ++m_position; // [
        qv::ValueList list;
        skipBlanks();
        if (peek() == ']') {
            ++m_position;
            return list;
        }
        while (true) {
            // After a trailing comma, parseValue meets ']' and parseNumber rejects it, so [1,]
            // fails as an unexpected character.
            list.append(parseValue(depth + 1));
            skipBlanks();
            if (peek() == ',') {
                ++m_position;
                continue;
            }
            if (peek() == ']') {
                ++m_position;
                return list;
            }
            fail("expected ',' or ']'");
        }
    }

    char16_t hexQuad()
    {
        if (m_position + 4 > m_text.size())
            fail("short \\u escape");
        bool ok = false;
        const uint code = m_text.mid(m_position, 4).toUInt(&ok, 16);
        if (!ok)
            fail("bad \\u escape");
        m_position += 4;
        return char16_t(code);
    }

    QString parseString()
    {
        ++m_position; // opening quote
        QString result;
        qsizetype runStart = m_position;
        // Unescaped bytes are copied as one run and decoded together, so a multibyte UTF-8
        // sequence is never split. A run only ends at a quote or a backslash, bytes that never
        // occur inside such a sequence.
        auto flushRun = [&] {
            result += QString::fromUtf8(m_text.constData() + runStart, m_position - runStart);
        };
        while (true) {
            if (atEnd())
                fail("unterminated string");
            // The cast to unsigned lets bytes from 0x80 up pass the control-character test instead
            // of reading as negative.
            const auto c = static_cast<unsigned char>(m_text.at(m_position));
            if (c == '"') {
                flushRun();
                ++m_position;
                return result;
            }
            if (c < 0x20)
                fail("control character in string");
            if (c != '\\') {
                ++m_position;
                continue;
            }
            flushRun();
            ++m_position;
            if (atEnd())
                fail("unterminated escape");
            const char escape = m_text.at(m_position++);
            switch (escape) {
            case '"':
                result += QLatin1Char('"');
                break;
            case '\\':
                result += QLatin1Char('\\');
                break;
            case '/':
                result += QLatin1Char('/');
                break;
            case 'b':
                result += QLatin1Char('\b');
                break;
            case 'f':
                result += QLatin1Char('\f');
                break;
            case 'n':
                result += QLatin1Char('\n');
                break;
            case 'r':
                result += QLatin1Char('\r');
                break;
            case 't':
                result += QLatin1Char('\t');
                break;
            case 'u':
                result += QChar(hexQuad());
                break;
            default:
                fail("unknown escape");
            }
            runStart = m_position;
        }
    }

    qv::Value parseNumber()
    {
        const qsizetype start = m_position;
        bool integral = true;
        if (peek() == '-')
            ++m_position;
        // A leading zero stands alone: in "01" only "0" is taken, and the leftover "1" fails at
        // the caller.
        if (peek() == '0') {
            ++m_position;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9')
                ++m_position;
        } else {
            fail("unexpected character");
        }
        if (peek() == '.') {
            integral = false;
            ++m_position;
            if (!(peek() >= '0' && peek() <= '9'))
                fail("digit expected");
            while (peek() >= '0' && peek() <= '9')
                ++m_position;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++m_position;
            if (peek() == '+' || peek() == '-')
                ++m_position;
            if (!(peek() >= '0' && peek() <= '9'))
                fail("digit expected");
            while (peek() >= '0' && peek() <= '9')
                ++m_position;
        }
        const QByteArray literal = m_text.mid(start, m_position - start);
        bool ok = false;
        // "-42" becomes Int -42. "9223372036854775808" does not fit qint64, so it falls through to
        // a Double, as does "2.0" because of its fraction.
        if (integral) {
            const qint64 whole = literal.toLongLong(&ok);
            if (ok)
                return qv::Value(whole);
        }
        const double number = literal.toDouble(&ok);
        // "1e400" gives no finite double, so it fails here.
        if (!ok || !std::isfinite(number))
            fail("number out of range");
        return qv::Value(number);
    }

    const QByteArray &m_text;
    qsizetype m_position = 0;
};

} // namespace

qv::Value OrderedJson::parse(const QByteArray &text)
{
    // The decoded copy is discarded: the check only guarantees that parseString's fromUtf8 never
    // meets invalid bytes. Being stateless, the decoder also reports a sequence cut off at the end
    // of the text.
    QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = check.decode(text);
    if (check.hasError())
        throw ConversionError(QStringLiteral("The answer is not UTF-8 text"));
    return Parser(text).document();
}
