#include "diffcleanup.h"

#include "textcommon.h"

#include <algorithm>
#include <vector>

namespace qv::textdiff {

namespace {

bool isAsciiAlphanumeric(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// The usual white-space class of text patterns, Unicode blanks included.
bool isWhitespace(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u' ':
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200A;
    }
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// "\n\r?\n" at the end of the text.
bool endsWithBlankLine(QStringView text)
{
    return text.endsWith(u"\n\n") || text.endsWith(u"\n\r\n");
}

// "\r?\n\r?\n" at the start of the text.
bool startsWithBlankLine(QStringView text)
{
    return text.startsWith(u"\n\n") || text.startsWith(u"\n\r\n") || text.startsWith(u"\r\n\n") ||
           text.startsWith(u"\r\n\r\n");
}

// Whether two pieces of one side, text next to text, cut a surrogate pair in two.
bool splitsAPair(const QString &before, const QString &after)
{
    return !before.isEmpty() && !after.isEmpty() && before.back().isHighSurrogate() &&
           after.front().isLowSurrogate();
}

// A run of edits can hold several deletes or inserts (the lossless slide removes the
// equalities between them). Where two of one side cut a pair, the run becomes one delete and
// one insert, so that no piece of it starts or ends inside a character.
void joinRunsThatSplitAPair(DiffList &diffs)
{
    DiffList joined;
    qsizetype runStart = 0;
    const auto flush = [&](qsizetype runEnd) {
        const Diff *lastOf[2] = {nullptr, nullptr};
        bool split = false;
        for (qsizetype k = runStart; k < runEnd; ++k) {
            const Diff *&last = lastOf[diffs[k].operation == Operation::Insert ? 1 : 0];
            if (last && splitsAPair(last->text, diffs[k].text))
                split = true;
            last = &diffs[k];
        }
        if (!split) {
            for (qsizetype k = runStart; k < runEnd; ++k)
                joined.append(std::move(diffs[k]));
            return;
        }
        Diff deletion{Operation::Delete, QString()};
        Diff insertion{Operation::Insert, QString()};
        for (qsizetype k = runStart; k < runEnd; ++k)
            (diffs[k].operation == Operation::Insert ? insertion : deletion).text += diffs[k].text;
        for (Diff *piece : {&deletion, &insertion}) {
            if (!piece->text.isEmpty())
                joined.append(std::move(*piece));
        }
    };
    joined.reserve(diffs.size());
    for (qsizetype i = 0; i < diffs.size(); ++i) {
        if (diffs[i].operation != Operation::Equal)
            continue;
        flush(i);
        joined.append(std::move(diffs[i]));
        runStart = i + 1;
    }
    flush(diffs.size());
    diffs = std::move(joined);
}

} // namespace

void DiffCleanup::merge(DiffList &diffs)
{
    if (diffs.isEmpty())
        return;

    // First pass, one walk that writes a new list: every run of edits between two equalities
    // becomes at most one delete and one insert, with the text that they start and end with in
    // common moved into the equalities around them; equalities next to each other are joined.
    DiffList merged;
    merged.reserve(diffs.size() + 1);
    // What the last equality written still gets before and after its text. Its text is put
    // together once, when nothing more can join it: prepending and appending to it in place
    // copied every large equality of a lightly changed text twice.
    QString lastHead;
    QList<QString> lastTail;
    const auto settleLast = [&] {
        if (lastHead.isEmpty() && lastTail.isEmpty())
            return;
        QString &text = merged.last().text;
        qsizetype length = lastHead.size() + text.size();
        for (const QString &part : std::as_const(lastTail))
            length += part.size();
        QString joined;
        joined.reserve(length);
        joined += lastHead;
        joined += text;
        for (const QString &part : std::as_const(lastTail))
            joined += part;
        text = std::move(joined);
        lastHead.clear();
        lastTail.clear();
    };
    const auto appendPiece = [&](Diff &&piece) {
        settleLast();
        merged.append(std::move(piece));
    };
    qsizetype countDelete = 0;
    qsizetype countInsert = 0;
    QString textDelete;
    QString textInsert;
    const qsizetype count = diffs.size();
    // Index `count` stands for a closing empty equality that flushes the last run.
    for (qsizetype pointer = 0; pointer <= count; ++pointer) {
        Diff current = pointer < count ? std::move(diffs[pointer]) : Diff{};
        if (current.operation == Operation::Insert) {
            ++countInsert;
            textInsert += current.text;
            continue;
        }
        if (current.operation == Operation::Delete) {
            ++countDelete;
            textDelete += current.text;
            continue;
        }
        if (countDelete + countInsert > 1) {
            QString head;
            if (countDelete != 0 && countInsert != 0) {
                qsizetype common = commonPrefix(textInsert, textDelete);
                if (common != 0) {
                    if (!merged.isEmpty() && merged.last().operation == Operation::Equal)
                        lastTail.append(textInsert.left(common));
                    else
                        appendPiece(Diff{Operation::Equal, textInsert.left(common)});
                    textInsert.remove(0, common);
                    textDelete.remove(0, common);
                }
                common = commonSuffix(textInsert, textDelete);
                if (common != 0) {
                    head = textInsert.right(common);
                    textInsert.chop(common);
                    textDelete.chop(common);
                }
            }
            if (!textDelete.isEmpty())
                appendPiece(Diff{Operation::Delete, textDelete});
            if (!textInsert.isEmpty())
                appendPiece(Diff{Operation::Insert, textInsert});
            // Even when nothing of the run is left, this equality is not joined to the one
            // before it in this pass.
            appendPiece(std::move(current));
            lastHead = std::move(head);
        } else if (countDelete + countInsert == 1) {
            appendPiece(countDelete != 0 ? Diff{Operation::Delete, textDelete}
                                         : Diff{Operation::Insert, textInsert});
            appendPiece(std::move(current));
        } else if (!merged.isEmpty() && merged.last().operation == Operation::Equal) {
            if (!current.text.isEmpty())
                lastTail.append(std::move(current.text));
        } else {
            appendPiece(std::move(current));
        }
        countInsert = 0;
        countDelete = 0;
        textDelete.clear();
        textInsert.clear();
    }
    settleLast();
    if (!merged.isEmpty() && merged.last().text.isEmpty())
        merged.removeLast();

    // Second pass: a single edit between two equalities that ends like the equality before it
    // (or starts like the one after it) slides over that equality, which then disappears:
    // A<ins>BA</ins>C becomes <ins>AB</ins>AC. The list is compacted in place: `written`
    // pieces are final, `read` is the edit under consideration.
    bool changes = false;
    qsizetype written = merged.isEmpty() ? 0 : 1;
    qsizetype read = written;
    while (read + 1 < merged.size()) {
        Diff &previous = merged[written - 1];
        Diff &current = merged[read];
        Diff &next = merged[read + 1];
        if (previous.operation == Operation::Equal && next.operation == Operation::Equal &&
            current.text.endsWith(previous.text)) {
            current.text =
                previous.text + current.text.left(current.text.size() - previous.text.size());
            next.text = previous.text + next.text;
            merged[written - 1] = std::move(current);
            merged[written] = std::move(next);
            ++written;
            read += 2;
            changes = true;
        } else if (previous.operation == Operation::Equal && next.operation == Operation::Equal &&
                   current.text.startsWith(next.text)) {
            previous.text += next.text;
            current.text = current.text.mid(next.text.size()) + next.text;
            if (written != read)
                merged[written] = std::move(current);
            ++written;
            read += 2;
            changes = true;
        } else {
            if (written != read)
                merged[written] = std::move(current);
            ++written;
            ++read;
        }
    }
    while (read < merged.size()) {
        if (written != read)
            merged[written] = std::move(merged[read]);
        ++written;
        ++read;
    }
    merged.resize(written);
    diffs = std::move(merged);
    if (changes)
        merge(diffs);
}

void DiffCleanup::semantic(DiffList &diffs)
{
    if (foldSmallEqualities(diffs))
        merge(diffs);
    semanticLossless(diffs);
    splitOverlaps(diffs);
}

bool DiffCleanup::foldSmallEqualities(DiffList &diffs)
{
    // A folded equality stands for a delete followed by an insert of its text. It is only marked
    // during the walk and written out at the end: inserting into the middle of a list of tens of
    // thousands of pieces for every fold made the clean-up of a heavily edited text take seconds.
    std::vector<bool> folded(size_t(diffs.size()), false);
    bool changes = false;
    QList<qsizetype> equalities; // indices of the equalities seen, innermost last
    qsizetype lastEquality = -1; // its length, while it may still be folded
    qsizetype pointer = 0;
    // Edits before and after the last equality.
    qsizetype insertions1 = 0;
    qsizetype deletions1 = 0;
    qsizetype insertions2 = 0;
    qsizetype deletions2 = 0;
    while (pointer < diffs.size()) {
        const Diff &piece = diffs[pointer];
        if (piece.operation == Operation::Equal && !folded[size_t(pointer)]) {
            equalities.append(pointer);
            insertions1 = insertions2;
            deletions1 = deletions2;
            insertions2 = 0;
            deletions2 = 0;
            lastEquality = piece.text.size();
        } else {
            if (piece.operation != Operation::Delete)
                insertions2 += piece.text.size();
            if (piece.operation != Operation::Insert)
                deletions2 += piece.text.size();
            if (lastEquality >= 0 && lastEquality <= std::max(insertions1, deletions1) &&
                lastEquality <= std::max(insertions2, deletions2)) {
                folded[size_t(equalities.last())] = true;
                equalities.removeLast();
                // The equality before it may now be trivial too: look at it again.
                if (!equalities.isEmpty())
                    equalities.removeLast();
                pointer = equalities.isEmpty() ? -1 : equalities.last();
                insertions1 = 0;
                deletions1 = 0;
                insertions2 = 0;
                deletions2 = 0;
                lastEquality = -1;
                changes = true;
            }
        }
        ++pointer;
    }
    if (!changes)
        return false;

    DiffList written;
    written.reserve(diffs.size() + qsizetype(std::count(folded.begin(), folded.end(), true)));
    for (qsizetype i = 0; i < diffs.size(); ++i) {
        if (folded[size_t(i)]) {
            written.append(Diff{Operation::Delete, diffs[i].text});
            written.append(Diff{Operation::Insert, std::move(diffs[i].text)});
        } else {
            written.append(std::move(diffs[i]));
        }
    }
    diffs = std::move(written);
    return true;
}

void DiffCleanup::splitOverlaps(DiffList &diffs)
{
    // A delete and an insert that overlap by at least half of either become
    // delete, equality, insert: <del>abcxxx</del><ins>xxxdef</ins> gives
    // <del>abc</del>xxx<ins>def</ins> (and the mirror case with insert first). The result is
    // written to a new list, so that a split costs no shift of the pieces after it.
    DiffList written;
    written.reserve(diffs.size());
    qsizetype pointer = 0;
    while (pointer < diffs.size()) {
        if (pointer + 1 == diffs.size() || diffs[pointer].operation != Operation::Delete ||
            diffs[pointer + 1].operation != Operation::Insert) {
            written.append(std::move(diffs[pointer]));
            ++pointer;
            continue;
        }
        QString deletion = std::move(diffs[pointer].text);
        QString insertion = std::move(diffs[pointer + 1].text);
        pointer += 2;
        const qsizetype overlap1 = commonOverlap(deletion, insertion);
        const qsizetype overlap2 = commonOverlap(insertion, deletion);
        const auto large = [&](qsizetype overlap) {
            return overlap * 2 >= deletion.size() || overlap * 2 >= insertion.size();
        };
        if (overlap1 >= overlap2 && large(overlap1)) {
            written.append(Diff{Operation::Delete, deletion.left(deletion.size() - overlap1)});
            written.append(Diff{Operation::Equal, insertion.left(overlap1)});
            written.append(Diff{Operation::Insert, insertion.mid(overlap1)});
        } else if (overlap1 < overlap2 && large(overlap2)) {
            written.append(Diff{Operation::Insert, insertion.left(insertion.size() - overlap2)});
            written.append(Diff{Operation::Equal, deletion.left(overlap2)});
            written.append(Diff{Operation::Delete, deletion.mid(overlap2)});
        } else {
            written.append(Diff{Operation::Delete, std::move(deletion)});
            written.append(Diff{Operation::Insert, std::move(insertion)});
        }
    }
    diffs = std::move(written);
}

void DiffCleanup::semanticLossless(DiffList &diffs)
{
    // The list is compacted in place as equalities vanish, so that a removal costs no shift of
    // the pieces after it: [0, written) is final, diffs[written - 1] is the piece before the
    // one under consideration and diffs[read] that piece itself.
    if (diffs.size() < 3)
        return;
    qsizetype written = 1;
    qsizetype read = 1;
    const auto advance = [&] {
        if (written != read)
            diffs[written] = std::move(diffs[read]);
        ++written;
        ++read;
    };
    while (read + 1 < diffs.size()) {
        Diff &previous = diffs[written - 1];
        Diff &current = diffs[read];
        Diff &next = diffs[read + 1];
        if (previous.operation != Operation::Equal || next.operation != Operation::Equal ||
            !slideEdit(previous.text, current.text, next.text)) {
            advance();
        } else if (previous.text.isEmpty()) {
            --written;
            advance();
        } else if (next.text.isEmpty()) {
            // The edit stays under consideration, now before the piece after the equality.
            next = std::move(current);
            ++read;
        } else {
            advance();
        }
    }
    while (read < diffs.size())
        advance();
    diffs.resize(written);
}

bool DiffCleanup::slideEdit(QString &equality1, QString &edit, QString &equality2)
{
    // The three texts are one run whose middle part of edit.size() code units is the edit; a
    // place of the edit is where it starts in that run. Only the code units that the edit moves
    // over and the few beside them that the scores look at are copied.
    const qsizetype length1 = equality1.size();
    const qsizetype editLength = edit.size();
    const qsizetype length2 = equality2.size();
    if (editLength == 0)
        return false;
    // First shift the edit as far left as it goes.
    const qsizetype leftmost = length1 - commonSuffix(equality1, edit);
    // Then it steps right while its first code unit equals the one after it.
    const auto at = [&](qsizetype i) {
        if (i < length1)
            return equality1.at(i);
        if (i < length1 + editLength)
            return edit.at(i - length1);
        return equality2.at(i - length1 - editLength);
    };
    const qsizetype total = length1 + editLength + length2;
    qsizetype rightmost = leftmost;
    while (rightmost + editLength < total && at(rightmost) == at(rightmost + editLength))
        ++rightmost;
    if (leftmost == rightmost && leftmost == length1)
        return false;

    // Blank-line checks look at most three code units back and four ahead.
    constexpr qsizetype context = 4;
    const qsizetype windowStart = std::max<qsizetype>(0, leftmost - context);
    const qsizetype windowEnd = std::min(total, rightmost + editLength + context);
    QString window;
    window.reserve(windowEnd - windowStart);
    for (qsizetype i = windowStart; i < windowEnd; ++i)
        window += at(i);
    const QStringView view(window);
    const auto score = [&](qsizetype place) {
        const qsizetype start = place - windowStart;
        return boundaryScore(view.first(start), view.sliced(start, editLength)) +
               boundaryScore(view.sliced(start, editLength), view.sliced(start + editLength));
    };
    qsizetype best = leftmost;
    int bestScore = score(leftmost);
    for (qsizetype place = leftmost + 1; place <= rightmost; ++place) {
        const int placeScore = score(place);
        // ">=" prefers trailing over leading white space on an edit.
        if (placeScore >= bestScore) {
            bestScore = placeScore;
            best = place;
        }
    }
    if (best == length1)
        return false;

    QString movedEdit = view.sliced(best - windowStart, editLength).toString();
    if (best < length1) {
        equality2.prepend(
            view.sliced(best + editLength - windowStart, length1 + editLength - best - editLength));
        equality1.truncate(best);
    } else {
        equality1.append(view.sliced(length1 - windowStart, best - length1));
        equality2.remove(0, best - length1);
    }
    edit = std::move(movedEdit);
    return true;
}

int DiffCleanup::boundaryScore(QStringView one, QStringView two)
{
    if (one.isEmpty() || two.isEmpty())
        return 6; // the edge of the text is the best boundary
    const QChar char1 = one.back();
    const QChar char2 = two.front();
    const bool nonAlphanumeric1 = !isAsciiAlphanumeric(char1);
    const bool nonAlphanumeric2 = !isAsciiAlphanumeric(char2);
    const bool whitespace1 = nonAlphanumeric1 && isWhitespace(char1);
    const bool whitespace2 = nonAlphanumeric2 && isWhitespace(char2);
    const bool lineBreak1 = whitespace1 && isLineBreak(char1);
    const bool lineBreak2 = whitespace2 && isLineBreak(char2);
    const bool blankLine1 = lineBreak1 && endsWithBlankLine(one);
    const bool blankLine2 = lineBreak2 && startsWithBlankLine(two);
    if (blankLine1 || blankLine2)
        return 5;
    if (lineBreak1 || lineBreak2)
        return 4;
    if (nonAlphanumeric1 && !whitespace1 && whitespace2)
        return 3; // end of a sentence
    if (whitespace1 || whitespace2)
        return 2;
    if (nonAlphanumeric1 || nonAlphanumeric2)
        return 1;
    return 0;
}

void DiffCleanup::wholeCharacters(DiffList &diffs)
{
    joinRunsThatSplitAPair(diffs);

    // Puts text into the delete and the insert of the run of edits [first, last), making the
    // piece that a run without one lacks; prepend puts it before their text, else after.
    const auto addToRun = [&diffs](qsizetype first, qsizetype last, QChar c, bool prepend) {
        for (const Operation op : {Operation::Delete, Operation::Insert}) {
            qsizetype k = first;
            while (k < last && diffs[k].operation != op)
                ++k;
            if (k == last) {
                diffs.insert(prepend ? first : last, Diff{op, QString()});
                ++last;
                k = prepend ? first : last - 1;
            }
            if (prepend)
                diffs[k].text.prepend(c);
            else
                diffs[k].text.append(c);
        }
        return last;
    };

    qsizetype runStart = 0; // first edit after the last equality
    for (qsizetype i = 0; i < diffs.size(); ++i) {
        if (diffs[i].operation != Operation::Equal)
            continue;
        if (i > runStart && !diffs[i].text.isEmpty() && diffs[i].text.front().isLowSurrogate()) {
            const QChar low = diffs[i].text.front();
            diffs[i].text.remove(0, 1);
            i = addToRun(runStart, i, low, false);
        }
        qsizetype runEnd = i + 1;
        while (runEnd < diffs.size() && diffs[runEnd].operation != Operation::Equal)
            ++runEnd;
        if (runEnd > i + 1 && !diffs[i].text.isEmpty() && diffs[i].text.back().isHighSurrogate()) {
            const QChar high = diffs[i].text.back();
            diffs[i].text.chop(1);
            addToRun(i + 1, runEnd, high, true);
        }
        runStart = i + 1;
    }
    diffs.removeIf([](const Diff &diff) { return diff.text.isEmpty(); });
}

} // namespace qv::textdiff
