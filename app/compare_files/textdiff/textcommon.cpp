#include "textcommon.h"

#include <algorithm>

namespace qv::textdiff {

qsizetype commonPrefix(QStringView text1, QStringView text2)
{
    const qsizetype limit = std::min(text1.size(), text2.size());
    const QChar *a = text1.data();
    const QChar *b = text2.data();
    qsizetype i = 0;
    while (i < limit && a[i] == b[i])
        ++i;
    return i;
}

qsizetype commonSuffix(QStringView text1, QStringView text2)
{
    const qsizetype limit = std::min(text1.size(), text2.size());
    const QChar *a = text1.data() + text1.size();
    const QChar *b = text2.data() + text2.size();
    qsizetype i = 0;
    while (i < limit && a[-1 - i] == b[-1 - i])
        ++i;
    return i;
}

qsizetype commonOverlap(QStringView text1, QStringView text2)
{
    if (text1.isEmpty() || text2.isEmpty())
        return 0;
    // Only the last part of text1 and the first part of text2 can overlap.
    const qsizetype length = std::min(text1.size(), text2.size());
    text1 = text1.right(length);
    text2 = text2.left(length);
    if (text1 == text2)
        return length;

    // Grow a candidate end of text1 and jump straight to where it next occurs in text2.
    qsizetype best = 0;
    qsizetype candidate = 1;
    while (true) {
        const QStringView pattern = text1.right(candidate);
        const qsizetype found = text2.indexOf(pattern);
        if (found == -1)
            return best;
        candidate += found;
        if (found == 0 || text1.right(candidate) == text2.left(candidate)) {
            best = candidate;
            ++candidate;
        }
    }
}

} // namespace qv::textdiff
