#include "emailsyntax.h"

namespace {

/// The three ranges of non-ASCII characters that atoms, quoted strings and labels accept.
bool isWideCharacter(char16_t c)
{
    return (c >= 0x00A0 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFEF);
}

bool isLowerLetter(char16_t c)
{
    return c >= u'a' && c <= u'z';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isAtomCharacter(char16_t c)
{
    static constexpr char16_t specials[] = u"!#$%&'*+-/=?^_`{|}~";
    if (isLowerLetter(c) || isDigit(c) || isWideCharacter(c))
        return true;
    for (const char16_t special : specials)
        if (special != 0 && special == c)
            return true;
    return false;
}

bool isQuotedTextCharacter(char16_t c)
{
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) ||
           c == 0x7F || c == 0x21 || (c >= 0x23 && c <= 0x5B) || (c >= 0x5D && c <= 0x7E) ||
           isWideCharacter(c);
}

bool isQuotedPairCharacter(char16_t c)
{
    return (c >= 0x01 && c <= 0x09) || c == 0x0B || c == 0x0C || (c >= 0x0D && c <= 0x7F) ||
           isWideCharacter(c);
}

bool isBlankOrTab(char16_t c)
{
    return c == u' ' || c == u'\t';
}

/// A character that may stand inside a domain label.
bool isLabelCharacter(char16_t c)
{
    return isLowerLetter(c) || isDigit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~' ||
           isWideCharacter(c);
}

/// A character that may begin or end a label followed by a dot.
bool isLabelEdge(char16_t c)
{
    return isLowerLetter(c) || isDigit(c) || isWideCharacter(c);
}

/// A character that may begin or end the last label.
bool isLastLabelEdge(char16_t c)
{
    return isLowerLetter(c) || isWideCharacter(c);
}

/// The end of the folding white space that starts at i, or i when none starts there. Since
/// no character that may follow folding white space in a quoted string is a blank, a tab or a
/// carriage return, taking the longest match is exact.
qsizetype skipFoldingWhiteSpace(const QString &s, qsizetype i)
{
    qsizetype j = i;
    while (j < s.size() && isBlankOrTab(s[j].unicode()))
        ++j;
    if (j + 1 < s.size() && s[j] == u'\r' && s[j + 1] == u'\n') {
        qsizetype k = j + 2;
        const qsizetype afterBreak = k;
        while (k < s.size() && isBlankOrTab(s[k].unicode()))
            ++k;
        if (k > afterBreak)
            return k;
    }
    return j > i ? j : i;
}

/// The end of a quoted string starting at s[0] == '"', or -1.
qsizetype quotedStringEnd(const QString &s)
{
    qsizetype i = 1;
    while (true) {
        i = skipFoldingWhiteSpace(s, i);
        if (i >= s.size())
            return -1;
        const char16_t c = s[i].unicode();
        if (c == u'"')
            return i + 1;
        if (isQuotedTextCharacter(c)) {
            ++i;
        } else if (c == u'\\' && i + 1 < s.size() && isQuotedPairCharacter(s[i + 1].unicode())) {
            i += 2;
        } else {
            return -1;
        }
    }
}

/// The end of dot-separated atoms starting at 0, or -1.
qsizetype dotAtomEnd(const QString &s)
{
    qsizetype i = 0;
    while (true) {
        const qsizetype start = i;
        while (i < s.size() && isAtomCharacter(s[i].unicode()))
            ++i;
        if (i == start)
            return -1;
        if (i + 1 < s.size() && s[i] == u'.' && isAtomCharacter(s[i + 1].unicode())) {
            ++i;
            continue;
        }
        return i;
    }
}

/// Labels may hold dots themselves, so a domain is valid when all its characters are label
/// characters, it starts with a label edge and ends with a last-label edge, and some dot
/// separates a label (ending in a label edge) from a last label (starting with a last-label
/// edge).
bool isValidDomain(QStringView d)
{
    if (d.size() < 3)
        return false;
    for (const QChar c : d)
        if (!isLabelCharacter(c.unicode()))
            return false;
    if (!isLabelEdge(d.front().unicode()) || !isLastLabelEdge(d.back().unicode()))
        return false;
    for (qsizetype p = 1; p + 1 < d.size(); ++p)
        if (d[p] == u'.' && isLabelEdge(d[p - 1].unicode()) && isLastLabelEdge(d[p + 1].unicode()))
            return true;
    return false;
}

} // namespace

bool EmailSyntax::isValid(const QString &text)
{
    if (text.isEmpty())
        return false;
    const qsizetype localEnd = text.front() == u'"' ? quotedStringEnd(text) : dotAtomEnd(text);
    if (localEnd < 0 || localEnd >= text.size() || text[localEnd] != u'@')
        return false;
    return isValidDomain(QStringView(text).mid(localEnd + 1));
}
