/*
 * Gives tests gtest printers that show a Diff as its operation name and quoted text and a QString
 * in quotes, plus helpers building Diff values from UTF-16 literals.
 */
#pragma once

#include <compare_files/textdiff/diff.h>
#include <ostream>

namespace qv::textdiff {

// Readable failure output: [EQUAL "ab", INSERT "c"].
inline void PrintTo(const Diff &diff, std::ostream *out)
{
    *out << operationName(diff.operation).toStdString() << " \"" << diff.text.toStdString() << '"';
}

} // namespace qv::textdiff

// gtest finds PrintTo by argument-dependent lookup, so the QString overload must sit in whatever
// namespace Qt was built into.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace textdiff_test {

using qv::textdiff::Diff;
using qv::textdiff::DiffList;
using qv::textdiff::Operation;

inline Diff del(const char16_t *text)
{
    return Diff{Operation::Delete, QString::fromUtf16(text)};
}
inline Diff ins(const char16_t *text)
{
    return Diff{Operation::Insert, QString::fromUtf16(text)};
}
inline Diff eq(const char16_t *text)
{
    return Diff{Operation::Equal, QString::fromUtf16(text)};
}
inline QString str(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace textdiff_test
