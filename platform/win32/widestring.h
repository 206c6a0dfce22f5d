#pragma once

#include <QString>
#include <string>

namespace qv::win32 {

/// Wide text as the layer reads it: units up to 0xFFFF are UTF-16 code units (surrogates pair
/// up), larger units (32-bit wchar_t) are whole code points.
QString fromWide(const wchar_t *text, int length = -1);
std::wstring toWide(const QString &text);
/// Decodes process arguments as UTF-8, keeping encoded surrogates as the units they stand for
/// so that a lone surrogate survives; other malformed bytes become U+FFFD.
std::wstring wideFromUtf8Argument(const char *bytes);
/// ASCII case folding, as window class names compare.
std::wstring foldCase(const std::wstring &text);

} // namespace qv::win32
