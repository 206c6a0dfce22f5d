#include "widestring.h"

#include <QChar>
#include <cwctype>

namespace qv::win32 {

QString fromWide(const wchar_t *text, int length)
{
    QString result;
    if (!text)
        return result;
    for (int i = 0; length < 0 ? text[i] != 0 : i < length; ++i) {
        const auto unit = static_cast<std::uint32_t>(text[i]);
        if (unit <= 0xFFFF) {
            result.append(QChar(char16_t(unit)));
        } else if (unit <= 0x10FFFF) {
            const char32_t codePoint = unit;
            result.append(QString::fromUcs4(&codePoint, 1));
        } else {
            result.append(QChar(QChar::ReplacementCharacter));
        }
    }
    return result;
}

std::wstring toWide(const QString &text)
{
    std::wstring result;
    result.reserve(std::size_t(text.size()));
    for (const QChar c : text)
        result.push_back(wchar_t(c.unicode()));
    return result;
}

std::wstring wideFromUtf8Argument(const char *bytes)
{
    std::wstring result;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    auto continuation = [](unsigned char c) {
        return (c & 0xC0) == 0x80;
    };
    while (*p) {
        const unsigned char c = *p;
        std::uint32_t codePoint = 0xFFFD;
        int length = 1;
        if (c < 0x80) {
            codePoint = c;
        } else if (c >= 0xC2 && c < 0xE0 && continuation(p[1])) {
            codePoint = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            length = 2;
        } else if (c >= 0xE0 && c < 0xF0 && continuation(p[1]) && continuation(p[2])) {
            codePoint = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            length = codePoint < 0x800 ? 1 : 3;
            if (length == 1)
                codePoint = 0xFFFD;
        } else if (c >= 0xF0 && c < 0xF5 && continuation(p[1]) && continuation(p[2]) &&
                   continuation(p[3])) {
            codePoint = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
                        (p[3] & 0x3Fu);
            length = 4;
            if (codePoint < 0x10000 || codePoint > 0x10FFFF) {
                codePoint = 0xFFFD;
                length = 1;
            }
        }
        if (codePoint > 0xFFFF) {
            codePoint -= 0x10000;
            result.push_back(wchar_t(0xD800 + (codePoint >> 10)));
            result.push_back(wchar_t(0xDC00 + (codePoint & 0x3FF)));
        } else {
            result.push_back(wchar_t(codePoint));
        }
        p += length;
    }
    return result;
}

std::wstring foldCase(const std::wstring &text)
{
    std::wstring folded = text;
    for (wchar_t &c : folded) {
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
    }
    return folded;
}

} // namespace qv::win32
