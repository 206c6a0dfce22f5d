#pragma once

#include <QStringView>

namespace qv::textdiff {

/// Number of UTF-16 code units at the start that both texts share.
qsizetype commonPrefix(QStringView text1, QStringView text2);

/// Number of UTF-16 code units at the end that both texts share.
qsizetype commonSuffix(QStringView text1, QStringView text2);

/// Length of the longest end of text1 that is also the start of text2.
qsizetype commonOverlap(QStringView text1, QStringView text2);

} // namespace qv::textdiff
