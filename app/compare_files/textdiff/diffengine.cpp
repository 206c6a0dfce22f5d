#include "diffengine.h"

#include "diffcleanup.h"
#include "lineencoding.h"
#include "textcommon.h"

#include <algorithm>
#include <vector>

namespace qv::textdiff {

namespace {

// A common middle of two texts as views into them; see HalfMatch.
struct HalfMatchView
{
    QStringView text1Prefix;
    QStringView text1Suffix;
    QStringView text2Prefix;
    QStringView text2Suffix;
    QStringView common;
};

// Tries a seed of a quarter of longText starting at index i; the best common part around any
// occurrence of the seed in shortText, if it is at least half of longText.
std::optional<HalfMatchView> halfMatchAt(QStringView longText, QStringView shortText, qsizetype i)
{
    const QStringView seed = longText.sliced(i, longText.size() / 4);
    qsizetype bestLength = 0;
    HalfMatchView best;
    qsizetype j = -1;
    while ((j = shortText.indexOf(seed, j + 1)) != -1) {
        const qsizetype prefixLength = commonPrefix(longText.sliced(i), shortText.sliced(j));
        const qsizetype suffixLength = commonSuffix(longText.first(i), shortText.first(j));
        if (bestLength < suffixLength + prefixLength) {
            bestLength = suffixLength + prefixLength;
            best.common = shortText.sliced(j - suffixLength, suffixLength + prefixLength);
            best.text1Prefix = longText.first(i - suffixLength);
            best.text1Suffix = longText.sliced(i + prefixLength);
            best.text2Prefix = shortText.first(j - suffixLength);
            best.text2Suffix = shortText.sliced(j + prefixLength);
        }
    }
    if (bestLength * 2 >= longText.size())
        return best;
    return std::nullopt;
}

// A common part of at least half the longer text, text1's parts first.
std::optional<HalfMatchView> findHalfMatch(QStringView text1, QStringView text2)
{
    const bool firstLonger = text1.size() > text2.size();
    const QStringView longText = firstLonger ? text1 : text2;
    const QStringView shortText = firstLonger ? text2 : text1;
    if (longText.size() < 4 || shortText.size() * 2 < longText.size())
        return std::nullopt;

    // Seeds at the second and at the third quarter of the longer text.
    const std::optional<HalfMatchView> second =
        halfMatchAt(longText, shortText, (longText.size() + 3) / 4);
    const std::optional<HalfMatchView> third =
        halfMatchAt(longText, shortText, (longText.size() + 1) / 2);
    if (!second && !third)
        return std::nullopt;
    HalfMatchView match;
    if (!third)
        match = *second;
    else if (!second)
        match = *third;
    else
        match = second->common.size() > third->common.size() ? *second : *third;

    if (firstLonger)
        return match;
    return HalfMatchView{match.text2Prefix, match.text2Suffix, match.text1Prefix, match.text1Suffix,
                         match.common};
}

// The furthest x that a path of the bisection has reached on each diagonal k (-1 for none).
// Only the diagonals the search has come to are kept: a lightly changed text needs few of
// the 2 (n + m) that the grid has, and laying them all out for every split of the
// recursion cost more than the search itself.
class Diagonals
{
public:
    Diagonals() { reach(initialReach); }

    /// Makes diagonals -r to r addressable through centre().
    void reach(qsizetype r)
    {
        if (r <= m_reach)
            return;
        const qsizetype grown = std::max(r, 2 * m_reach);
        std::vector<qsizetype> values(size_t(2 * grown + 1), -1);
        std::copy(m_values.cbegin(), m_values.cend(), values.begin() + (grown - m_reach));
        m_values = std::move(values);
        m_reach = grown;
    }

    /// Diagonal 0; diagonals -r to r of the last reach(r) lie around it.
    qsizetype *centre() { return m_values.data() + m_reach; }

    /// Any diagonal; those the search has not come to have no path.
    qsizetype at(qsizetype k) const
    {
        return k >= -m_reach && k <= m_reach ? m_values[size_t(m_reach + k)] : -1;
    }

    void set(qsizetype k, qsizetype x) { centre()[k] = x; }

private:
    static constexpr qsizetype initialReach = 64;
    std::vector<qsizetype> m_values;
    qsizetype m_reach = 0;
};

// Whether fewer than a quarter of the lines of the first text occur in the second at all.
bool fewLinesShared(const LineViews &encoding)
{
    std::vector<bool> inSecond(size_t(encoding.lines.size()), false);
    for (const QChar line : encoding.chars2)
        inSecond[line.unicode()] = true;
    const auto shared = std::count_if(encoding.chars1.cbegin(), encoding.chars1.cend(),
                                      [&](QChar line) { return inSecond[line.unicode()]; });
    return shared * 4 < encoding.chars1.size();
}

} // namespace

DiffEngine::Deadline DiffEngine::deadlineFromNow() const
{
    if (m_timeout <= 0)
        return Deadline::max();
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_timeout));
}

DiffList DiffEngine::diff(const QString &text1, const QString &text2, bool lineMode) const
{
    return diff(text1, text2, lineMode, deadlineFromNow());
}

DiffList DiffEngine::diff(const QString &text1, const QString &text2, bool lineMode,
                          Deadline deadline) const
{
    // The answers that are a whole text share it instead of copying it.
    if (text1 == text2) {
        if (text1.isEmpty())
            return {};
        return {Diff{Operation::Equal, text1}};
    }
    if (text1.isEmpty())
        return {Diff{Operation::Insert, text2}};
    if (text2.isEmpty())
        return {Diff{Operation::Delete, text1}};
    return diffWithin(text1, text2, lineMode, searchDeadline(deadline));
}

DiffEngine::Deadline DiffEngine::searchDeadline(Deadline deadline)
{
    const Deadline now = Clock::now();
    if (deadline == Deadline::max() || deadline <= now)
        return deadline;
    return now + (deadline - now) * searchShareNumerator / searchShareDenominator;
}

DiffList DiffEngine::diffWithin(QStringView text1, QStringView text2, bool lineMode,
                                Deadline deadline) const
{
    if (text1 == text2) {
        if (text1.isEmpty())
            return {};
        return {Diff{Operation::Equal, text1.toString()}};
    }

    const qsizetype prefixLength = commonPrefix(text1, text2);
    const QStringView prefix = text1.first(prefixLength);
    QStringView rest1 = text1.sliced(prefixLength);
    QStringView rest2 = text2.sliced(prefixLength);

    const qsizetype suffixLength = commonSuffix(rest1, rest2);
    const QStringView suffix = rest1.last(suffixLength);
    rest1.chop(suffixLength);
    rest2.chop(suffixLength);

    DiffList diffs = compute(rest1, rest2, lineMode, deadline);
    if (!prefix.isEmpty())
        diffs.prepend(Diff{Operation::Equal, prefix.toString()});
    if (!suffix.isEmpty())
        diffs.append(Diff{Operation::Equal, suffix.toString()});
    DiffCleanup::merge(diffs);
    return diffs;
}

DiffList DiffEngine::compute(QStringView text1, QStringView text2, bool lineMode,
                             Deadline deadline) const
{
    if (text1.isEmpty())
        return {Diff{Operation::Insert, text2.toString()}};
    if (text2.isEmpty())
        return {Diff{Operation::Delete, text1.toString()}};

    const bool firstLonger = text1.size() > text2.size();
    const QStringView longText = firstLonger ? text1 : text2;
    const QStringView shortText = firstLonger ? text2 : text1;
    const qsizetype at = longText.indexOf(shortText);
    if (at != -1) {
        // The shorter text lies inside the longer one.
        const Operation op = firstLonger ? Operation::Delete : Operation::Insert;
        return {Diff{op, longText.first(at).toString()},
                Diff{Operation::Equal, shortText.toString()},
                Diff{op, longText.sliced(at + shortText.size()).toString()}};
    }
    if (shortText.size() == 1) {
        // A single code unit that is not in the other text: nothing in common.
        return {Diff{Operation::Delete, text1.toString()},
                Diff{Operation::Insert, text2.toString()}};
    }

    // Without a limit a minimal difference is wanted, which a half-match does not promise.
    const std::optional<HalfMatchView> half =
        m_timeout > 0 ? findHalfMatch(text1, text2) : std::nullopt;
    if (half) {
        DiffList diffs = diffWithin(half->text1Prefix, half->text2Prefix, lineMode, deadline);
        diffs.append(Diff{Operation::Equal, half->common.toString()});
        diffs.append(diffWithin(half->text1Suffix, half->text2Suffix, lineMode, deadline));
        return diffs;
    }

    if (lineMode && text1.size() > 100 && text2.size() > 100)
        return lineModeDiff(text1, text2, deadline);

    return bisect(text1, text2, deadline);
}

DiffList DiffEngine::lineModeDiff(QStringView text1, QStringView text2, Deadline deadline) const
{
    const LineViews encoding = numberLines(text1, text2);
    // When most lines changed, the line pass can take all the time there is to find that out
    // and leave none for the word pass that would mark the words they still share. With few
    // lines in common it is left out; otherwise it gets only a part of the time, and what it
    // has not compared by then is one changed block.
    if (fewLinesShared(encoding))
        return refineChangedRuns(
            {Diff{Operation::Delete, text1.toString()}, Diff{Operation::Insert, text2.toString()}},
            true, deadline);
    Deadline lineDeadline = deadline;
    if (deadline != Deadline::max()) {
        const Deadline now = Clock::now();
        if (deadline > now)
            lineDeadline = now + (deadline - now) / linePassShareDenominator;
    }
    DiffList lineDiffs = diffWithin(encoding.chars1, encoding.chars2, false, lineDeadline);
    decodeLines(lineDiffs, encoding.lines);
    // Lines that happen to be equal between two changed blocks only fragment them.
    DiffCleanup::semantic(lineDiffs);
    return refineChangedRuns(lineDiffs, true, deadline);
}

DiffList DiffEngine::wordModeDiff(QStringView text1, QStringView text2, Deadline deadline) const
{
    const LineViews encoding = numberWords(text1, text2);
    DiffList wordDiffs = anchoredDiff(encoding.chars1, encoding.chars2, deadline);
    decodeLines(wordDiffs, encoding.lines);
    DiffCleanup::merge(wordDiffs);
    return refineChangedRuns(wordDiffs, false, deadline);
}

DiffList DiffEngine::anchoredDiff(QStringView text1, QStringView text2, Deadline deadline) const
{
    // Small enough for the bisection to finish in time even when everything differs.
    constexpr qsizetype directProduct = 4'000'000;
    constexpr qsizetype gram = 3;
    if (text1.size() * text2.size() <= directProduct || text1.size() < gram ||
        text2.size() < gram) {
        return diffWithin(text1, text2, false, deadline);
    }

    // Runs of three words that occur exactly once on each side are taken as fixed points when
    // they keep their order (the longest such chain); what lies between is compared as usual.
    const auto grams = [](QStringView text) {
        std::vector<std::pair<quint64, qsizetype>> keyed;
        keyed.reserve(size_t(text.size() - gram + 1));
        for (qsizetype i = 0; i + gram <= text.size(); ++i) {
            quint64 key = 0;
            for (qsizetype k = 0; k < gram; ++k)
                key = (key << 16) | text.at(i + k).unicode();
            keyed.emplace_back(key, i);
        }
        std::sort(keyed.begin(), keyed.end());
        return keyed;
    };
    const auto grams1 = grams(text1);
    const auto grams2 = grams(text2);
    const auto runEnd = [](const auto &keyed, size_t at) {
        size_t end = at + 1;
        while (end < keyed.size() && keyed[end].first == keyed[at].first)
            ++end;
        return end;
    };
    std::vector<std::pair<qsizetype, qsizetype>> unique; // positions in text1 and text2
    for (size_t i = 0, j = 0; i < grams1.size() && j < grams2.size();) {
        if (grams1[i].first < grams2[j].first) {
            i = runEnd(grams1, i);
        } else if (grams2[j].first < grams1[i].first) {
            j = runEnd(grams2, j);
        } else {
            const size_t nextI = runEnd(grams1, i);
            const size_t nextJ = runEnd(grams2, j);
            if (nextI == i + 1 && nextJ == j + 1)
                unique.emplace_back(grams1[i].second, grams2[j].second);
            i = nextI;
            j = nextJ;
        }
    }
    std::sort(unique.begin(), unique.end());

    // Longest chain rising in text2 as well (patience sorting).
    std::vector<size_t> tails;
    std::vector<qsizetype> previous(unique.size(), -1);
    for (size_t k = 0; k < unique.size(); ++k) {
        const auto slot =
            std::lower_bound(tails.begin(), tails.end(), unique[k].second,
                             [&](size_t t, qsizetype y) { return unique[t].second < y; });
        if (slot != tails.begin())
            previous[k] = qsizetype(*(slot - 1));
        if (slot == tails.end())
            tails.push_back(k);
        else
            *slot = k;
    }
    std::vector<size_t> chain;
    for (qsizetype k = tails.empty() ? -1 : qsizetype(tails.back()); k != -1; k = previous[k])
        chain.push_back(size_t(k));
    std::reverse(chain.begin(), chain.end());

    // Whether two short gaps have a word in common; long ones are assumed to.
    const auto shareAWord = [&](qsizetype from1, qsizetype to1, qsizetype from2, qsizetype to2) {
        constexpr qsizetype shortGap = 8;
        if (to1 - from1 > shortGap || to2 - from2 > shortGap)
            return true;
        for (qsizetype i = from1; i < to1; ++i) {
            for (qsizetype j = from2; j < to2; ++j) {
                if (text1.at(i) == text2.at(j))
                    return true;
            }
        }
        return false;
    };
    DiffList diffs;
    const auto appendGap = [&](qsizetype from1, qsizetype to1, qsizetype from2, qsizetype to2) {
        // Most gaps are a word or two on one side or both: no need for the whole engine.
        if (from2 == to2 && from1 < to1)
            diffs.append(Diff{Operation::Delete, text1.sliced(from1, to1 - from1).toString()});
        else if (from1 == to1 && from2 < to2)
            diffs.append(Diff{Operation::Insert, text2.sliced(from2, to2 - from2).toString()});
        else if (from1 < to1 && !shareAWord(from1, to1, from2, to2))
            diffs.append({Diff{Operation::Delete, text1.sliced(from1, to1 - from1).toString()},
                          Diff{Operation::Insert, text2.sliced(from2, to2 - from2).toString()}});
        else if (from1 < to1)
            diffs.append(diffWithin(text1.sliced(from1, to1 - from1),
                                    text2.sliced(from2, to2 - from2), false, deadline));
    };
    qsizetype done1 = 0;
    qsizetype done2 = 0;
    for (const size_t k : chain) {
        const auto [at1, at2] = unique[k];
        if (at1 < done1 || at2 < done2)
            continue; // overlaps the run of the previous fixed point
        appendGap(done1, at1, done2, at2);
        diffs.append(Diff{Operation::Equal, text1.sliced(at1, gram).toString()});
        done1 = at1 + gram;
        done2 = at2 + gram;
    }
    appendGap(done1, text1.size(), done2, text2.size());
    DiffCleanup::merge(diffs);
    return diffs;
}

DiffList DiffEngine::refineChangedRuns(const DiffList &coarse, bool wordsFirst,
                                       Deadline deadline) const
{
    DiffList diffs;
    diffs.reserve(coarse.size());
    qsizetype runStart = 0;
    qsizetype countDelete = 0;
    qsizetype countInsert = 0;
    QString textDelete;
    QString textInsert;
    const auto flush = [&](qsizetype runEnd) {
        if (countDelete >= 1 && countInsert >= 1) {
            if (wordsFirst && textDelete.size() + textInsert.size() > wordPassLength) {
                diffs.append(wordModeDiff(textDelete, textInsert, deadline));
            } else if (Clock::now() > deadline) {
                // Past the deadline the finer pass could only trim the run's ends, and tens of
                // thousands of runs would still take their time to set it up for.
                diffs.append(
                    {Diff{Operation::Delete, textDelete}, Diff{Operation::Insert, textInsert}});
            } else {
                diffs.append(diffWithin(textDelete, textInsert, false, deadline));
            }
        } else {
            for (qsizetype k = runStart; k < runEnd; ++k)
                diffs.append(coarse[k]);
        }
        countDelete = 0;
        countInsert = 0;
        textDelete.clear();
        textInsert.clear();
    };
    for (qsizetype k = 0; k < coarse.size(); ++k) {
        const Diff &piece = coarse[k];
        switch (piece.operation) {
        case Operation::Insert:
            ++countInsert;
            textInsert += piece.text;
            break;
        case Operation::Delete:
            ++countDelete;
            textDelete += piece.text;
            break;
        case Operation::Equal:
            flush(k);
            diffs.append(piece);
            runStart = k + 1;
            break;
        }
    }
    flush(coarse.size());
    return diffs;
}

DiffList DiffEngine::bisect(QStringView text1, QStringView text2, Deadline deadline) const
{
    // Past the deadline the answer is known before the paths are laid out.
    if (Clock::now() > deadline)
        return {Diff{Operation::Delete, text1.toString()},
                Diff{Operation::Insert, text2.toString()}};
    const qsizetype length1 = text1.size();
    const qsizetype length2 = text2.size();
    const qsizetype maxD = (length1 + length2 + 1) / 2;
    Diagonals v1;
    Diagonals v2;
    v1.set(1, 0);
    v2.set(1, 0);
    const qsizetype delta = length1 - length2;
    // With an odd delta the forward path meets the reverse one; with an even delta, the
    // reverse path meets the forward one.
    const bool front = delta % 2 != 0;
    // Diagonals that ran off the edge of the grid are not walked again.
    qsizetype k1start = 0;
    qsizetype k1end = 0;
    qsizetype k2start = 0;
    qsizetype k2end = 0;
    const QChar *a = text1.data();
    const QChar *b = text2.data();
    for (qsizetype d = 0; d < maxD; ++d) {
        if (Clock::now() > deadline)
            break;
        // Diagonals -d - 1 to d + 1 are read and written below.
        v1.reach(d + 1);
        v2.reach(d + 1);
        qsizetype *const x1At = v1.centre();
        qsizetype *const x2At = v2.centre();

        for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
            // The further of the step down from diagonal k1 + 1 and the step right from
            // k1 - 1. Diagonals -d - 1 and d + 1 have no path yet, so at the edges this is
            // the one step there is; without a branch, as the choice is hard to predict.
            qsizetype x1 = std::max(x1At[k1 - 1] + 1, x1At[k1 + 1]);
            qsizetype y1 = x1 - k1;
            while (x1 < length1 && y1 < length2 && a[x1] == b[y1]) {
                ++x1;
                ++y1;
            }
            x1At[k1] = x1;
            if (x1 > length1) {
                k1end += 2; // ran off the right of the grid
            } else if (y1 > length2) {
                k1start += 2; // ran off the bottom of the grid
            } else if (front) {
                const qsizetype x2 = v2.at(delta - k1);
                if (x2 != -1 && x1 >= length1 - x2)
                    return bisectSplit(text1, text2, x1, y1, deadline);
            }
        }

        for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
            qsizetype x2 = std::max(x2At[k2 - 1] + 1, x2At[k2 + 1]);
            qsizetype y2 = x2 - k2;
            while (x2 < length1 && y2 < length2 && a[length1 - x2 - 1] == b[length2 - y2 - 1]) {
                ++x2;
                ++y2;
            }
            x2At[k2] = x2;
            if (x2 > length1) {
                k2end += 2;
            } else if (y2 > length2) {
                k2start += 2;
            } else if (!front) {
                const qsizetype k1 = delta - k2;
                const qsizetype x1 = v1.at(k1);
                if (x1 != -1 && x1 >= length1 - x2)
                    return bisectSplit(text1, text2, x1, x1 - k1, deadline);
            }
        }
    }
    // Out of time (or, in theory, out of paths): no common part found.
    return {Diff{Operation::Delete, text1.toString()}, Diff{Operation::Insert, text2.toString()}};
}

DiffList DiffEngine::bisectSplit(QStringView text1, QStringView text2, qsizetype x, qsizetype y,
                                 Deadline deadline) const
{
    DiffList diffs = diffWithin(text1.first(x), text2.first(y), false, deadline);
    diffs.append(diffWithin(text1.sliced(x), text2.sliced(y), false, deadline));
    return diffs;
}

std::optional<HalfMatch> DiffEngine::halfMatch(QStringView text1, QStringView text2) const
{
    if (m_timeout <= 0)
        return std::nullopt; // without a limit a minimal difference is wanted
    const std::optional<HalfMatchView> match = findHalfMatch(text1, text2);
    if (!match)
        return std::nullopt;
    return HalfMatch{match->text1Prefix.toString(), match->text1Suffix.toString(),
                     match->text2Prefix.toString(), match->text2Suffix.toString(),
                     match->common.toString()};
}

} // namespace qv::textdiff
