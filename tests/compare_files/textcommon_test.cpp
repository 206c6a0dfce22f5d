/*
 * Tests the low-level text helpers of the diff: the counts of shared prefix, suffix and overlap
 * between two texts, and the encoding that turns each distinct line or word into one character.
 * That encoding lets a character diff compare whole lines or words, and the decoding turns such
 * diffs back into text. All comparisons are on UTF-16 code units.
 */
#include "textdiff_test_support.h"

#include <compare_files/textdiff/lineencoding.h>
#include <compare_files/textdiff/textcommon.h>
#include <gtest/gtest.h>

using namespace textdiff_test;
using namespace qv::textdiff;

namespace {

// One table row: two texts and the count the helper must return for them.
struct PairCase
{
    const char16_t *text1;
    const char16_t *text2;
    qsizetype expected;
};

} // namespace

// Prefix and suffix count equal code units from the start or the end, stop at the first difference
// and give 0 when a text is empty. The overlap is the longest end of text1 that begins text2:
// "123456xxx" and "xxxabcd" share "xxx", giving 3, and "xabab" with "ababy" gives 4 for "abab".
// The overlap may be all of text1, as "abcab" with "abcabx" gives 5.
TEST(TextCommon, PrefixSuffixAndOverlap)
{
    const PairCase prefixes[] = {
        {u"abc", u"xyz", 0},
        {u"1234abcdef", u"1234xyz", 4},
        {u"1234", u"1234xyz", 4},
        {u"", u"abc", 0},
    };
    for (const PairCase &c : prefixes)
        EXPECT_EQ(commonPrefix(str(c.text1), str(c.text2)), c.expected)
            << QString::fromUtf16(c.text1).toStdString();

    const PairCase suffixes[] = {
        {u"abc", u"xyz", 0},
        {u"abcdef1234", u"xyz1234", 4},
        {u"1234", u"xyz1234", 4},
        {u"abc", u"", 0},
    };
    for (const PairCase &c : suffixes)
        EXPECT_EQ(commonSuffix(str(c.text1), str(c.text2)), c.expected);

    const PairCase overlaps[] = {
        {u"", u"abcd", 0},
        {u"abc", u"abcd", 3},
        {u"123456", u"abcd", 0},
        {u"123456xxx", u"xxxabcd", 3},
        // Code units compare exactly: the ligature is not "fi".
        {u"fi", u"\ufb01i", 0},
        {u"abcab", u"abcabx", 5},
        {u"xabab", u"ababy", 4},
    };
    for (const PairCase &c : overlaps)
        EXPECT_EQ(commonOverlap(str(c.text1), str(c.text2)), c.expected)
            << QString::fromUtf16(c.text1).toStdString();
}

// Slot 0 of lines stays empty, so no line gets code 0, and the codes follow first appearance
// across both texts. A line keeps its terminator, so the repeated empty "\r\n" line is code 3
// twice. A last line without a terminator still counts.
TEST(LineEncoding, NumbersLinesAcrossBothTexts)
{
    LineEncoding e = encodeLines(str(u"alpha\nbeta\nalpha\n"), str(u"beta\nalpha\nbeta\n"));
    EXPECT_EQ(e.chars1, str(u"\x01\x02\x01"));
    EXPECT_EQ(e.chars2, str(u"\x02\x01\x02"));
    EXPECT_EQ(e.lines, (QStringList{QString(), str(u"alpha\n"), str(u"beta\n")}));

    e = encodeLines(QString(), str(u"alpha\r\nbeta\r\n\r\n\r\n"));
    EXPECT_EQ(e.chars1, QString());
    EXPECT_EQ(e.chars2, str(u"\x01\x02\x03\x03"));
    EXPECT_EQ(e.lines, (QStringList{QString(), str(u"alpha\r\n"), str(u"beta\r\n"), str(u"\r\n")}));

    e = encodeLines(str(u"a"), str(u"b"));
    EXPECT_EQ(e.chars1, str(u"\x01"));
    EXPECT_EQ(e.chars2, str(u"\x02"));
    EXPECT_EQ(e.lines, (QStringList{QString(), str(u"a"), str(u"b")}));
}

// Each word keeps the blanks and punctuation after it, so "Hi, " in both texts shares code 2,
// while "there" and "there,\n" get different codes.
TEST(LineEncoding, NumbersWordsWithTheBlanksAndPunctuationAfterThem)
{
    // Text before the first word is a word of its own; an emoji is not a letter, so it stays
    // whole with the blank around it.
    const LineEncoding e =
        encodeWords(str(u"\u00bfHi, you \U0001F600 there"), str(u"you there,\nHi, 3rd"));
    EXPECT_EQ(e.chars1, str(u"\x01\x02\x03\x04"));
    EXPECT_EQ(e.chars2, str(u"\x05\x06\x02\x07"));
    EXPECT_EQ(e.lines,
              (QStringList{QString(), str(u"\u00bf"), str(u"Hi, "), str(u"you \U0001F600 "),
                           str(u"there"), str(u"you "), str(u"there,\n"), str(u"3rd")}));
}

// 300 lines need codes above 255, and the codes are the numbers 1 to 300 as characters. Decoding a
// delete of all those codes gives back the whole text. With 66 000 lines the table fills at 65 535
// codes plus the empty slot, and the last code then stands for all the remaining text.
TEST(LineEncoding, ManyLinesRoundTrip)
{
    // More lines than one byte can number.
    QString text;
    QString expectedChars;
    QStringList expectedLines{QString()};
    for (int i = 1; i <= 300; ++i) {
        const QString line = QString::number(i) + QLatin1Char('\n');
        text += line;
        expectedLines.append(line);
        expectedChars += QChar(char16_t(i));
    }
    LineEncoding e = encodeLines(text, QString());
    EXPECT_EQ(e.chars1, expectedChars);
    EXPECT_EQ(e.chars2, QString());
    EXPECT_EQ(e.lines, expectedLines);

    DiffList diffs{Diff{Operation::Delete, e.chars1}};
    decodeLines(diffs, e.lines);
    EXPECT_EQ(diffs, (DiffList{Diff{Operation::Delete, text}}));

    // Past 65 535 distinct lines the rest of the second text is one line, and it still decodes.
    QString many;
    for (int i = 0; i < 66000; ++i)
        many += QString::number(i) + QLatin1Char('\n');
    e = encodeLines(QString(), many);
    EXPECT_EQ(e.lines.size(), 65536);
    EXPECT_EQ(e.chars2.size(), 65535);
    diffs = DiffList{Diff{Operation::Insert, e.chars2}};
    decodeLines(diffs, e.lines);
    EXPECT_EQ(diffs.first().text, many);
}

// Decoding replaces each code in each diff with its line from the table and keeps the diff's
// operation.
TEST(LineEncoding, DecodeRestoresLines)
{
    DiffList diffs{eq(u"\x01\x02\x01"), ins(u"\x02\x01\x02")};
    decodeLines(diffs, QStringList{QString(), str(u"alpha\n"), str(u"beta\n")});
    EXPECT_EQ(diffs, (DiffList{eq(u"alpha\nbeta\nalpha\n"), ins(u"beta\nalpha\nbeta\n")}));
}
