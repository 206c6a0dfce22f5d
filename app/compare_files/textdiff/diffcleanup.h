#pragma once

#include "diff.h"

namespace qv::textdiff {

/// Rewrites of a difference that keep both of its texts and make it easier to read.
class DiffCleanup
{
public:
    /// Joins neighbouring pieces of the same operation, moves text that an adjacent delete and
    /// insert share into the equalities around them, drops empty pieces, and slides a single
    /// edit over a neighbouring equality when that removes the equality.
    static void merge(DiffList &diffs);

    /// Folds equalities that are no longer than the edits on both sides into those edits, then
    /// aligns the edits on word and line boundaries (semanticLossless) and turns a large overlap
    /// between a delete and the following insert into an equality.
    static void semantic(DiffList &diffs);

    /// Slides each single edit between two equalities to the position whose edges score best
    /// (blank lines, then line ends, sentence ends, blanks, other punctuation).
    static void semanticLossless(DiffList &diffs);

    /// Moves the halves of surrogate pairs that an equality shares with the edits beside it
    /// into those edits, so that every piece starts and ends on a whole character. The engine
    /// works on UTF-16 code units, so "\U0001F600" to "\U0001F601" otherwise leaves the common
    /// high surrogate as an equality of its own. A run of edits whose deletes or inserts cut a
    /// pair between them becomes one delete and one insert first.
    static void wholeCharacters(DiffList &diffs);

private:
    /// The first step of semantic(): true when an equality was folded into its edits.
    static bool foldSmallEqualities(DiffList &diffs);
    /// The last step of semantic(): large overlaps of a delete and an insert become equalities.
    static void splitOverlaps(DiffList &diffs);
    /// Moves one edit between two equalities to its best-scoring place; false when it stays.
    static bool slideEdit(QString &equality1, QString &edit, QString &equality2);
    static int boundaryScore(QStringView one, QStringView two);
};

} // namespace qv::textdiff
