#pragma once

#include "diff.h"

#include <chrono>
#include <optional>

namespace qv::textdiff {

/// A long common middle of two texts: both texts split around it.
struct HalfMatch
{
    QString text1Prefix;
    QString text1Suffix;
    QString text2Prefix;
    QString text2Suffix;
    QString common;

    friend bool operator==(const HalfMatch &, const HalfMatch &) = default;
};

/// Computes the difference between two UTF-16 texts.
///
/// Common start and end are taken off first; what remains is compared by Myers' O(ND) bisection.
/// With a time limit a long common middle is split off first (faster, not always minimal), and
/// when the limit runs out the bisection stops and the part still open becomes one delete and
/// one insert: coarser, but the pieces still rebuild both texts. With line mode on, texts
/// longer than 100 code units on both sides are compared line by line first and each changed
/// block is then compared code unit by code unit; a changed block longer than
/// wordPassLength is compared word by word before that, around words that both sides share in
/// the same order, so that heavily edited texts still come out word-exact within the limit.
/// When fewer than a quarter of the lines of text1 occur in text2, the whole is one such block.
///
/// As in the standard engine, the line pass can leave an empty piece between two equalities;
/// a renderer should pass over pieces with empty text.
///
/// The engine is a plain value: copy it freely; a computation touches no shared state.
class DiffEngine
{
public:
    using Clock = std::chrono::steady_clock;
    using Deadline = Clock::time_point;

    /// Code units of both sides together from which a changed block of the line pass is
    /// compared word by word before code unit by code unit.
    static constexpr qsizetype wordPassLength = 20'000;

    /// Seconds a diff() may take; 0 or less means no limit (then no half-match either).
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }

    /// The difference from text1 (older) to text2 (newer), limited by timeout().
    DiffList diff(const QString &text1, const QString &text2, bool lineMode = true) const;

    /// As above, but against a given deadline (Deadline::max() for none). Whether the
    /// half-match runs still depends on timeout().
    ///
    /// The deadline bounds the whole computation: the searches stop at three quarters of the
    /// time left, because putting the pieces together and cleaning them up afterwards takes
    /// time in proportion to the texts, and the line pass gets a quarter of the searches' time
    /// (none when fewer than a quarter of the lines are shared), so that the word pass of a
    /// heavily edited text has time left.
    DiffList diff(const QString &text1, const QString &text2, bool lineMode,
                  Deadline deadline) const;

    /// Myers' bisection on its own: the middle snake splits the texts and each half is diffed
    /// again. Past the deadline it answers one delete of text1 and one insert of text2.
    DiffList bisect(QStringView text1, QStringView text2, Deadline deadline) const;

    /// A common part of at least half the longer text, found from seeds a quarter of its
    /// length; nothing when timeout() is not positive or no such part exists.
    std::optional<HalfMatch> halfMatch(QStringView text1, QStringView text2) const;

    /// The deadline a diff() started now has.
    Deadline deadlineFromNow() const;

private:
    static constexpr int searchShareNumerator = 3;
    static constexpr int searchShareDenominator = 4;
    static constexpr int linePassShareDenominator = 4;

    /// When the searches of a diff() against deadline have to stop.
    static Deadline searchDeadline(Deadline deadline);
    /// diff() once the searches' deadline is set; every step inside calls this one. The steps
    /// work on views into the texts and copy only the pieces they answer: a copy of a large
    /// text costs more than the comparison of two lightly changed ones.
    DiffList diffWithin(QStringView text1, QStringView text2, bool lineMode,
                        Deadline deadline) const;
    DiffList compute(QStringView text1, QStringView text2, bool lineMode, Deadline deadline) const;
    DiffList lineModeDiff(QStringView text1, QStringView text2, Deadline deadline) const;
    DiffList wordModeDiff(QStringView text1, QStringView text2, Deadline deadline) const;
    DiffList anchoredDiff(QStringView text1, QStringView text2, Deadline deadline) const;
    /// Compares every run of deletes and inserts in coarse again, finer; large runs word by
    /// word first when wordsFirst is set.
    DiffList refineChangedRuns(const DiffList &coarse, bool wordsFirst, Deadline deadline) const;
    DiffList bisectSplit(QStringView text1, QStringView text2, qsizetype x, qsizetype y,
                         Deadline deadline) const;

    double m_timeout = 1.0;
};

} // namespace qv::textdiff
