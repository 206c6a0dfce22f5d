#include "diffcleanup.h"

#include "textcommon.h"

#include <algorithm>
#include <optional>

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
bool endsWithBlankLine(const QString &text)
{
    return text.endsWith(QLatin1String("\n\n")) || text.endsWith(QLatin1String("\n\r\n"));
}

// "\r?\n\r?\n" at the start of the text.
bool startsWithBlankLine(const QString &text)
{
    return text.startsWith(QLatin1String("\n\n")) || text.startsWith(QLatin1String("\n\r\n")) ||
           text.startsWith(QLatin1String("\r\n\n")) || text.startsWith(QLatin1String("\r\n\r\n"));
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
            if (countDelete != 0 && countInsert != 0) {
                qsizetype common = commonPrefix(textInsert, textDelete);
                if (common != 0) {
                    if (!merged.isEmpty() && merged.last().operation == Operation::Equal)
                        merged.last().text += textInsert.left(common);
                    else
                        merged.append(Diff{Operation::Equal, textInsert.left(common)});
                    textInsert.remove(0, common);
                    textDelete.remove(0, common);
                }
                common = commonSuffix(textInsert, textDelete);
                if (common != 0) {
                    current.text.prepend(textInsert.right(common));
                    textInsert.chop(common);
                    textDelete.chop(common);
                }
            }
            if (!textDelete.isEmpty())
                merged.append(Diff{Operation::Delete, textDelete});
            if (!textInsert.isEmpty())
                merged.append(Diff{Operation::Insert, textInsert});
            // Even when nothing of the run is left, this equality is not joined to the one
            // before it in this pass.
            merged.append(std::move(current));
        } else if (countDelete + countInsert == 1) {
            merged.append(countDelete != 0 ? Diff{Operation::Delete, textDelete}
                                           : Diff{Operation::Insert, textInsert});
            merged.append(std::move(current));
        } else if (!merged.isEmpty() && merged.last().operation == Operation::Equal) {
            merged.last().text += current.text;
        } else {
            merged.append(std::move(current));
        }
        countInsert = 0;
        countDelete = 0;
        textDelete.clear();
        textInsert.clear();
    }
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
    bool changes = false;
    QList<qsizetype> equalities; // indices of the equalities seen, innermost last
    std::optional<QString> lastEquality;
    qsizetype pointer = 0;
    // Edits before and after the last equality.
    qsizetype insertions1 = 0;
    qsizetype deletions1 = 0;
    qsizetype insertions2 = 0;
    qsizetype deletions2 = 0;
    while (pointer < diffs.size()) {
        if (diffs[pointer].operation == Operation::Equal) {
            equalities.append(pointer);
            insertions1 = insertions2;
            deletions1 = deletions2;
            insertions2 = 0;
            deletions2 = 0;
            lastEquality = diffs[pointer].text;
        } else {
            if (diffs[pointer].operation == Operation::Insert)
                insertions2 += diffs[pointer].text.size();
            else
                deletions2 += diffs[pointer].text.size();
            if (lastEquality && lastEquality->size() <= std::max(insertions1, deletions1) &&
                lastEquality->size() <= std::max(insertions2, deletions2)) {
                // The equality becomes a delete followed by an insert of the same text.
                const qsizetype at = equalities.last();
                diffs.insert(at, Diff{Operation::Delete, *lastEquality});
                diffs[at + 1].operation = Operation::Insert;
                equalities.removeLast();
                // The equality before it may now be trivial too: look at it again.
                if (!equalities.isEmpty())
                    equalities.removeLast();
                pointer = equalities.isEmpty() ? -1 : equalities.last();
                insertions1 = 0;
                deletions1 = 0;
                insertions2 = 0;
                deletions2 = 0;
                lastEquality.reset();
                changes = true;
            }
        }
        ++pointer;
    }

    if (changes)
        merge(diffs);
    semanticLossless(diffs);

    // A delete and an insert that overlap by at least half of either become
    // delete, equality, insert: <del>abcxxx</del><ins>xxxdef</ins> gives
    // <del>abc</del>xxx<ins>def</ins> (and the mirror case with insert first).
    pointer = 1;
    while (pointer < diffs.size()) {
        if (diffs[pointer - 1].operation == Operation::Delete &&
            diffs[pointer].operation == Operation::Insert) {
            const QString deletion = diffs[pointer - 1].text;
            const QString insertion = diffs[pointer].text;
            const qsizetype overlap1 = commonOverlap(deletion, insertion);
            const qsizetype overlap2 = commonOverlap(insertion, deletion);
            if (overlap1 >= overlap2) {
                if (overlap1 * 2 >= deletion.size() || overlap1 * 2 >= insertion.size()) {
                    diffs.insert(pointer, Diff{Operation::Equal, insertion.left(overlap1)});
                    diffs[pointer - 1].text = deletion.left(deletion.size() - overlap1);
                    diffs[pointer + 1].text = insertion.mid(overlap1);
                    ++pointer;
                }
            } else if (overlap2 * 2 >= deletion.size() || overlap2 * 2 >= insertion.size()) {
                diffs.insert(pointer, Diff{Operation::Equal, deletion.left(overlap2)});
                diffs[pointer - 1] =
                    Diff{Operation::Insert, insertion.left(insertion.size() - overlap2)};
                diffs[pointer + 1] = Diff{Operation::Delete, deletion.mid(overlap2)};
                ++pointer;
            }
            ++pointer;
        }
        ++pointer;
    }
}

void DiffCleanup::semanticLossless(DiffList &diffs)
{
    qsizetype pointer = 1;
    while (pointer < diffs.size() - 1) {
        if (diffs[pointer - 1].operation == Operation::Equal &&
            diffs[pointer + 1].operation == Operation::Equal) {
            QString equality1 = diffs[pointer - 1].text;
            QString edit = diffs[pointer].text;
            QString equality2 = diffs[pointer + 1].text;

            // First shift the edit as far left as it goes.
            const qsizetype offset = commonSuffix(equality1, edit);
            if (offset != 0) {
                const QString common = edit.right(offset);
                equality1.chop(offset);
                edit = common + edit.left(edit.size() - offset);
                equality2 = common + equality2;
            }

            // Then step it right one code unit at a time, keeping the best-scoring place.
            QString bestEquality1 = equality1;
            QString bestEdit = edit;
            QString bestEquality2 = equality2;
            int bestScore = boundaryScore(equality1, edit) + boundaryScore(edit, equality2);
            while (!edit.isEmpty() && !equality2.isEmpty() && edit.at(0) == equality2.at(0)) {
                equality1 += edit.at(0);
                edit = edit.mid(1) + equality2.at(0);
                equality2.remove(0, 1);
                const int score = boundaryScore(equality1, edit) + boundaryScore(edit, equality2);
                // ">=" prefers trailing over leading white space on an edit.
                if (score >= bestScore) {
                    bestScore = score;
                    bestEquality1 = equality1;
                    bestEdit = edit;
                    bestEquality2 = equality2;
                }
            }

            if (diffs[pointer - 1].text != bestEquality1) {
                if (!bestEquality1.isEmpty()) {
                    diffs[pointer - 1].text = bestEquality1;
                } else {
                    diffs.remove(pointer - 1);
                    --pointer;
                }
                diffs[pointer].text = bestEdit;
                if (!bestEquality2.isEmpty()) {
                    diffs[pointer + 1].text = bestEquality2;
                } else {
                    diffs.remove(pointer + 1);
                    --pointer;
                }
            }
        }
        ++pointer;
    }
}

int DiffCleanup::boundaryScore(const QString &one, const QString &two)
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
