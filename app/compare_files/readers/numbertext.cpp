/*
 * Turns numbers written in text into one display form. fromText first checks the whole text
 * against a strict grammar. It then parses plain integers as 64-bit values and everything else as
 * a double. fromDouble lays that double out from its shortest round-trip digits.
 */
#include "numbertext.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace qv::readers {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

qsizetype skipDigits(QStringView text, qsizetype at)
{
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at;
}

} // namespace

std::optional<QString> NumberText::fromText(QStringView text)
{
    qsizetype at = 0;
    // At most one leading sign. The grammar needs at least one digit before or after the point, so
    // "+", "." and "-." give nothing.
    if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-')))
        ++at;
    const qsizetype integerStart = at;
    at = skipDigits(text, at);
    const qsizetype integerDigits = at - integerStart;
    bool integer = true;
    qsizetype fractionDigits = 0;
    if (at < text.size() && text[at] == QLatin1Char('.')) {
        integer = false;
        const qsizetype fractionStart = ++at;
        at = skipDigits(text, at);
        fractionDigits = at - fractionStart;
    }
    if (integerDigits == 0 && fractionDigits == 0)
        return std::nullopt;
    // An exponent makes the number a double and must carry digits: "2e" and "2e+" give nothing.
    if (at < text.size() && (text[at] == QLatin1Char('e') || text[at] == QLatin1Char('E'))) {
        integer = false;
        ++at;
        if (at < text.size() && (text[at] == QLatin1Char('+') || text[at] == QLatin1Char('-')))
            ++at;
        const qsizetype exponentStart = at;
        at = skipDigits(text, at);
        if (at == exponentStart)
            return std::nullopt;
    }
    // Any trailing character, a blank included, rejects the text.
    if (at != text.size())
        return std::nullopt;

    // Only ASCII is left; from_chars takes no "+".
    QByteArray ascii = text.toLatin1();
    if (ascii.startsWith('+'))
        ascii.remove(0, 1);
    const char *first = ascii.constData();
    const char *last = first + ascii.size();
    if (integer) {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        // An integer beyond 64 bits fails here with an out-of-range error, so it gives nothing
        // instead of losing digits. QString::number then drops leading zeros, so "-007" gives
        // "-7".
        if (error != std::errc() || end != last)
            return std::nullopt;
        return QString::number(value);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // A double overflow such as "1e400" is an error from from_chars and also gives nothing.
    if (error != std::errc() || end != last || !std::isfinite(value))
        return std::nullopt;
    return fromDouble(value);
}

QString NumberText::fromDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Both zeros compare equal to 0, so -0 also gives "0".
    if (value == 0)
        return QStringLiteral("0");

    // Shortest round-trip digits as d.ddde±x, then laid out by the exponent.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const QLatin1String scientific(buffer, result.ptr - buffer);
    const qsizetype e = scientific.indexOf(QLatin1Char('e'));
    const bool negative = scientific.startsWith(QLatin1Char('-'));
    // Example: 1234.5 prints as "1.2345e+03". Without the sign and the point, the digits before
    // the "e" are "12345", and the exponent is 3.
    QString digits = QString(scientific.sliced(negative ? 1 : 0, e - (negative ? 1 : 0)));
    digits.remove(QLatin1Char('.'));
    const int exponent = QString(scientific.sliced(e + 1)).toInt();

    QString text;
    if (negative)
        text += QLatin1Char('-');
    const qsizetype count = digits.size();
    // Fixed notation covers exponents -6 to 20. For 12345 with exponent 3 the point goes after
    // four digits, giving "1234.5". 2e+03 pads to "2000". 1.5e-04 becomes "0." plus three zeros
    // plus "15", giving "0.00015". 1.5e-07 stays "1.5e-7".
    if (exponent >= 21 || exponent < -6) {
        text += digits.front();
        if (count > 1)
            text += QLatin1Char('.') + digits.mid(1);
        text += QLatin1Char('e') + QLatin1Char(exponent > 0 ? '+' : '-') +
                QString::number(std::abs(exponent));
    } else if (exponent >= 0) {
        if (count <= exponent + 1)
            text += digits + QString(exponent + 1 - count, QLatin1Char('0'));
        else
            text += digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    } else {
        text += QLatin1String("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    }
    return text;
}

} // namespace qv::readers
