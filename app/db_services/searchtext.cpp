/*
 * Lower-cases search text with Qt's lower-case mapping and handles capital sigma itself, turning
 * it into final sigma where it ends a word; words() splits at single blanks and lowers each piece.
 * The sigma path works on UCS-4 code points, so endsWord() looks at whole characters rather than
 * UTF-16 halves.
 */
#include "searchtext.h"

namespace {

constexpr char32_t capitalSigma = 0x03A3;
constexpr char32_t finalSigma = 0x03C2;

bool isCased(char32_t c)
{
    // A character counts as cased when Qt reports it as lower, upper or title case.
    return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
}

// Approximates the Case_Ignorable property: marks, format controls, modifier letters and
// symbols, and the word-inner punctuation marks.
bool isCaseIgnorable(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    return c == U'\'' || c == U'.' || c == U':' || c == 0x00B7 || c == 0x2019 || c == 0x2018 ||
           c == 0x2024 || c == 0x00AD;
}

// Final_Sigma: a cased letter before (skipping case-ignorables) and none after.
bool endsWord(const QList<uint> &text, qsizetype at)
{
    bool casedBefore = false;
    for (qsizetype i = at - 1; i >= 0; --i) {
        if (isCaseIgnorable(text[i]))
            continue;
        casedBefore = isCased(text[i]);
        break;
    }
    // With no cased letter before it (only ignorables back to the start), the sigma begins a word
    // or stands alone and gets the ordinary small form.
    if (!casedBefore)
        return false;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        if (isCaseIgnorable(text[i]))
            continue;
        return !isCased(text[i]);
    }
    // Reaching the end of the text after only ignorables counts as the end of the word.
    return true;
}

} // namespace

QStringList SearchText::words(const QString &text)
{
    QStringList result = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (QString &word : result)
        word = lower(word);
    return result;
}

QString SearchText::lower(const QString &text)
{
    // Fast path: without a capital sigma, the whole-string toLower() gives the result.
    if (!text.contains(QChar(char16_t(capitalSigma))))
        return text.toLower();
    const QList<uint> codePoints = text.toUcs4();
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < codePoints.size(); ++i) {
        const char32_t c = codePoints[i];
        // For example, in "ΟΔΟΣ" the last Σ has a cased Ο before it and nothing after, so it
        // becomes ς. In "ΣΑ" the first Σ has nothing cased before it, so it falls to toLower() and
        // becomes σ. Each other code point is lowered as a one-character string, which can still
        // grow into several characters.
        if (c == capitalSigma && endsWord(codePoints, i))
            result += QChar(char16_t(finalSigma));
        else
            result += QString::fromUcs4(&c, 1).toLower();
    }
    return result;
}
