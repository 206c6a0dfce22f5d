/*
 * Decodes HTTP answer bodies by the charset parameter of their Content-Type. charset pulls out
 * that parameter, and decode uses it to choose strict UTF-8, a US-ASCII byte check, or Latin-1 for
 * everything else.
 */
#include "answertext.h"

#include "paymenterror.h"

#include <QList>
#include <QStringDecoder>
#include <algorithm>

namespace {

bool isUtf8(const QByteArray &name)
{
    // Compares exact lower-case labels, which relies on charset() having lowered the value.
    return name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8";
}

bool isAscii(const QByteArray &name)
{
    static const QList<QByteArray> names = {
        "us-ascii",  "ascii", "ansi_x3.4-1968", "ansi_x3.4-1986", "iso-ir-6", "iso_646.irv:1991",
        "iso646-us", "us",    "ibm367",         "cp367",          "csascii"};
    return names.contains(name);
}

} // namespace

QByteArray AnswerText::charset(const QByteArray &contentType)
{
    // Part 0 is the media type, so parameters start at index 1, and the first charset parameter
    // wins; "text/html; Charset=\"UTF-8\"" gives utf-8.
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // Quotes are removed only when they wrap the value at both ends, so a lone quote stays
        // part of the name and matches no known charset.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

QString AnswerText::decode(const QByteArray &contentType, const QByteArray &body)
{
    const QByteArray name = charset(contentType);
    if (isUtf8(name)) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(body);
        if (decoder.hasError())
            throw PaymentError(QStringLiteral("The answer is not valid UTF-8 text"));
        return text;
    }
    if (isAscii(name)) {
        // A byte with the high bit set lies outside ASCII; valid ASCII decodes the same way as
        // Latin-1 below.
        if (std::any_of(body.begin(), body.end(), [](char c) { return (c & 0x80) != 0; }))
            throw PaymentError(QStringLiteral("The answer is not valid US-ASCII text"));
    }
    // Latin-1 maps each byte to one character, so this path never fails, even for unknown or empty
    // charsets.
    return QString::fromLatin1(body);
}
