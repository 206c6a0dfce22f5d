/*
 * Tests DiffEngine's halfMatch, bisect and diff, with and without the line pass, and with
 * deadlines already past or never reached. engineWithTimeout builds an engine with a time limit in
 * seconds, where 0 means no limit and so the minimal difference. expectWellFormed checks that the
 * pieces rebuild both texts; in strict mode it also checks that no piece is empty and that no two
 * neighbours share an operation. The larger tests build their texts from fixed-seed random
 * generators, so every run compares the same texts.
 */
#include "textdiff_test_support.h"

#include <QRandomGenerator>
#include <algorithm>
#include <compare_files/textdiff/diffcleanup.h>
#include <compare_files/textdiff/diffengine.h>
#include <gtest/gtest.h>

using namespace textdiff_test;
using qv::textdiff::DiffCleanup;
using qv::textdiff::DiffEngine;
using qv::textdiff::HalfMatch;

namespace {

// The limit is set before the engine is returned, so callers can hold it const and still call
// halfMatch, bisect and diff on it.
DiffEngine engineWithTimeout(double seconds)
{
    DiffEngine engine;
    engine.setTimeout(seconds);
    return engine;
}

QString repeated(const QString &text, int times)
{
    QString result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// Pieces must rebuild both texts, be non-empty and never repeat an operation back to back.
void expectWellFormed(const DiffList &diffs, const QString &text1, const QString &text2,
                      bool strict = true)
{
    // Rebuilding both texts is required in every mode.
    EXPECT_EQ(qv::textdiff::sourceText(diffs), text1);
    EXPECT_EQ(qv::textdiff::targetText(diffs), text2);
    // Non-strict mode is used for line-mode results in the random test, where only the rebuilt
    // texts are demanded of the pieces.
    if (!strict)
        return;
    // Starting at index 0 still checks the first piece for emptiness; the neighbour check begins
    // at 1.
    for (qsizetype i = 0; i < diffs.size(); ++i) {
        EXPECT_FALSE(diffs[i].text.isEmpty())
            << "empty piece at " << i << " in " << ::testing::PrintToString(diffs);
        if (i > 0) {
            EXPECT_NE(diffs[i].operation, diffs[i - 1].operation) << "unmerged at " << i;
        }
    }
}

} // namespace

TEST(DiffEngine, HalfMatch)
{
    struct Case
    {
        const char16_t *text1;
        const char16_t *text2;
        std::optional<HalfMatch> expected;
    };
    // Builds the expected half-match from five texts in case order. For "1234567890" against
    // "a345678z", the shared "345678" leaves "12" and "90" around it in the first text and "a" and
    // "z" in the second, with the common text last.
    const auto hm = [](const char16_t *a, const char16_t *b, const char16_t *c, const char16_t *d,
                       const char16_t *common) {
        return std::optional<HalfMatch>(HalfMatch{str(a), str(b), str(c), str(d), str(common)});
    };
    const Case cases[] = {
        {u"1234567890", u"abcdef", std::nullopt},
        {u"12345", u"23", std::nullopt},
        {u"1234567890", u"a345678z", hm(u"12", u"90", u"a", u"z", u"345678")},
        {u"a345678z", u"1234567890", hm(u"a", u"z", u"12", u"90", u"345678")},
        {u"abc56789z", u"1234567890", hm(u"abc", u"z", u"1234", u"0", u"56789")},
        {u"a23456xyz", u"1234567890", hm(u"a", u"xyz", u"1", u"7890", u"23456")},
        {u"121231234123451234123121", u"a1234123451234z",
         hm(u"12123", u"123121", u"a", u"z", u"1234123451234")},
        {u"x-=-=-=-=-=-=-=-=-=-=-=-=", u"xx-=-=-=-=-=-=-=",
         hm(u"", u"-=-=-=-=-=", u"x", u"", u"x-=-=-=-=-=-=-=")},
        {u"-=-=-=-=-=-=-=-=-=-=-=-=y", u"-=-=-=-=-=-=-=yy",
         hm(u"-=-=-=-=-=", u"", u"", u"y", u"-=-=-=-=-=-=-=y")},
        // Not the minimal difference: the speed-up is allowed to miss it.
        {u"qHilloHelloHew", u"xHelloHeHulloy", hm(u"qHillo", u"w", u"x", u"Hulloy", u"HelloHe")},
    };
    // A one-second limit allows the half-match shortcut, so the last row may return a split that
    // is not minimal.
    const DiffEngine engine = engineWithTimeout(1.0);
    for (const Case &c : cases)
        EXPECT_EQ(engine.halfMatch(str(c.text1), str(c.text2)), c.expected)
            << QString::fromUtf16(c.text1).toStdString();

    // Without a time limit the minimal difference is wanted, so no half-match.
    EXPECT_EQ(engineWithTimeout(0).halfMatch(str(u"qHilloHelloHew"), str(u"xHelloHeHulloy")),
              std::nullopt);
}

TEST(DiffEngine, Bisect)
{
    const DiffEngine engine = engineWithTimeout(0);
    // With no deadline, "cat" and "map" keep their common "a" and replace the letters around it.
    // With Deadline::min the bisection gives up and returns one whole deletion followed by one
    // whole insertion.
    EXPECT_EQ(engine.bisect(str(u"cat"), str(u"map"), DiffEngine::Deadline::max()),
              (DiffList{del(u"c"), ins(u"m"), eq(u"a"), del(u"t"), ins(u"p")}));
    // A deadline already passed gives up at once.
    EXPECT_EQ(engine.bisect(str(u"cat"), str(u"map"), DiffEngine::Deadline::min()),
              (DiffList{del(u"cat"), ins(u"map")}));
}

TEST(DiffEngine, TrivialDifferences)
{
    const DiffEngine engine; // the default one-second limit
    struct Case
    {
        const char16_t *text1;
        const char16_t *text2;
        DiffList expected;
    };
    // Each row has at most two edits around shared text. The third argument of diff switches the
    // line pass, and it is off here.
    const Case cases[] = {
        {u"", u"", {}},
        {u"abc", u"abc", {eq(u"abc")}},
        {u"", u"abc", {ins(u"abc")}},
        {u"abc", u"", {del(u"abc")}},
        {u"abc", u"ab123c", {eq(u"ab"), ins(u"123"), eq(u"c")}},
        {u"a123bc", u"abc", {eq(u"a"), del(u"123"), eq(u"bc")}},
        {u"abc", u"a123b456c", {eq(u"a"), ins(u"123"), eq(u"b"), ins(u"456"), eq(u"c")}},
        {u"a123b456c", u"abc", {eq(u"a"), del(u"123"), eq(u"b"), del(u"456"), eq(u"c")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(engine.diff(str(c.text1), str(c.text2), false), c.expected)
            << QString::fromUtf16(c.text1).toStdString();
}

TEST(DiffEngine, RealDifferencesWithoutTimeLimit)
{
    const DiffEngine engine = engineWithTimeout(0);
    struct Case
    {
        QString text1;
        QString text2;
        DiffList expected;
    };
    const QChar nul(u'\0');
    // The third row checks that a non-Latin character, a tab and a NUL character are diffed like
    // any other character.
    const Case cases[] = {
        {str(u"a"), str(u"b"), {del(u"a"), ins(u"b")}},
        {str(u"Apples are a fruit."),
         str(u"Bananas are also fruit."),
         {del(u"Apple"), ins(u"Banana"), eq(u"s are a"), ins(u"lso"), eq(u" fruit.")}},
        {str(u"ax\t"),
         str(u"\u0680x") + nul,
         {del(u"a"), ins(u"\u0680"), eq(u"x"), del(u"\t"), Diff{Operation::Insert, QString(nul)}}},
        {str(u"1ayb2"),
         str(u"abxab"),
         {del(u"1"), eq(u"a"), del(u"y"), eq(u"b"), del(u"2"), ins(u"xab")}},
        {str(u"abcy"), str(u"xaxcxabc"), {ins(u"xaxcx"), eq(u"abc"), del(u"y")}},
        {str(u"ABCDa=bcd=efghijklmnopqrsEFGHIJKLMNOefg"),
         str(u"a-bcd-efghijklmnopqrs"),
         {del(u"ABCD"), eq(u"a"), del(u"="), ins(u"-"), eq(u"bcd"), del(u"="), ins(u"-"),
          eq(u"efghijklmnopqrs"), del(u"EFGHIJKLMNOefg")}},
        {str(u"a [[Pennsylvania]] and [[New"),
         str(u" and [[Pennsylvania]]"),
         {ins(u" "), eq(u"a"), ins(u"nd"), eq(u" [[Pennsylvania]]"), del(u" and [[New")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(engine.diff(c.text1, c.text2, false), c.expected) << c.text1.toStdString();
}

TEST(DiffEngine, LineModeGivesTheSameOrAnEquivalentDifference)
{
    const DiffEngine engine = engineWithTimeout(0);

    // Whole lines replaced: the same result with and without the line pass.
    QString a = repeated(str(u"1234567890\n"), 13);
    QString b = repeated(str(u"abcdefghij\n"), 13);
    // When every line is replaced, the line pass must not change the result.
    EXPECT_EQ(engine.diff(a, b, true), engine.diff(a, b, false));

    // A single long line: nothing for the line pass to do.
    a = repeated(str(u"1234567890"), 13);
    b = repeated(str(u"abcdefghij"), 13);
    EXPECT_EQ(engine.diff(a, b, true), engine.diff(a, b, false));

    // Overlapping lines: the pieces may differ, the texts they rebuild may not.
    a = repeated(str(u"1234567890\n"), 13);
    b = str(u"abcdefghij\n1234567890\n1234567890\n1234567890\nabcdefghij\n1234567890\n"
            u"1234567890\n1234567890\nabcdefghij\n1234567890\n1234567890\n1234567890\n"
            u"abcdefghij\n");
    expectWellFormed(engine.diff(a, b, true), a, b);
    expectWellFormed(engine.diff(a, b, false), a, b);
}

TEST(DiffEngine, PassedDeadlineStillGivesACorrectDifference)
{
    const QString a = repeated(str(u"`Twas brillig, and the slithy toves\nDid gyre and gimble in "
                                   u"the wabe:\nAll mimsy were the borogoves,\nAnd the mome "
                                   u"raths outgrabe.\n"),
                               256);
    const QString b = repeated(str(u"I am the very model of a modern major general,\nI've "
                                   u"information vegetable, animal, and mineral,\nI know the "
                                   u"kings of England, and I quote the fights historical,\n"
                                   u"From Marathon to Waterloo, in order categorical.\n"),
                               256);
    const DiffEngine engine = engineWithTimeout(1.0);
    // A deadline already passed still has to yield well-formed pieces that rebuild both long
    // texts.
    const DiffList coarse = engine.diff(a, b, true, DiffEngine::Deadline::min());
    expectWellFormed(coarse, a, b);

    // Two texts with one changed word: the time limit only matters where it is reached.
    const QString c = repeated(str(u"alpha beta gamma\n"), 20);
    QString d = c;
    // Each "alpha beta gamma\n" line is 17 characters long, so the third line starts at 34. Adding
    // the 6 characters of "alpha " puts its "beta" at 40..43. The first and last pieces must
    // therefore be the equal text before 40 and after 44.
    d.replace(40, 4, str(u"BETA"));
    const DiffList quick = engine.diff(c, d, true, DiffEngine::Deadline::min());
    expectWellFormed(quick, c, d);
    EXPECT_EQ(quick.first(), Diff(Operation::Equal, c.left(40)));
    EXPECT_EQ(quick.last(), Diff(Operation::Equal, c.mid(44)));
}

TEST(DiffEngine, HeavilyEditedBlocksAreComparedWordByWord)
{
    // Lines of ten words, a fifth of them replaced: almost every line differs, so the line
    // pass leaves one changed block of all lines.
    QRandomGenerator random(31337);
    const auto word = [&] {
        QString text;
        // bounded(6) yields 0..5, so each word has 2 to 7 lowercase letters.
        for (int i = 2 + int(random.bounded(6)); i > 0; --i)
            text += QChar(u'a' + char16_t(random.bounded(26)));
        return text;
    };
    QString older;
    QString newer;
    QList<std::pair<qsizetype, qsizetype>> unchanged;
    // Every tenth word ends with ".\n", giving ten-word lines. unchanged records each kept word's
    // start and length in older. About one word in five is replaced in newer, and that word is
    // removed from unchanged even if the new word happens to match.
    for (int w = 0; w < 6000; ++w) {
        const QString separator = w % 10 == 9 ? str(u".\n") : str(u" ");
        const QString kept = word();
        unchanged.append({older.size(), kept.size()});
        older += kept + separator;
        if (random.bounded(5) == 0) {
            newer += word() + separator;
            unchanged.removeLast();
        } else {
            newer += kept + separator;
        }
    }
    // Marks each character of older that an Equal piece covers. Insertions are skipped because
    // they use no characters of older, while deletions and equalities both advance at. The result
    // is the fraction of recorded words whose characters are all marked equal.
    const auto equalShare = [&](const DiffList &diffs) {
        QList<bool> equal(older.size(), false);
        qsizetype at = 0;
        for (const Diff &piece : diffs) {
            if (piece.operation == Operation::Insert)
                continue;
            for (qsizetype i = 0; i < piece.text.size(); ++i)
                equal[at + i] = piece.operation == Operation::Equal;
            at += piece.text.size();
        }
        qsizetype marked = 0;
        for (const auto &[start, length] : unchanged)
            marked += std::all_of(equal.begin() + start, equal.begin() + start + length,
                                  [](bool e) { return e; });
        return double(marked) / double(unchanged.size());
    };

    // Even with the time already up, the words that both texts share in order stay equal.
    const DiffList coarse =
        engineWithTimeout(1.0).diff(older, newer, true, DiffEngine::Deadline::min());
    expectWellFormed(coarse, older, newer);
    EXPECT_GT(equalShare(coarse), 0.7);
    const DiffList exact = engineWithTimeout(0).diff(older, newer, true);
    expectWellFormed(exact, older, newer);
    EXPECT_GT(equalShare(exact), 0.9);
}

TEST(DiffEngine, RandomTextsRebuildBothSides)
{
    // A small alphabet makes many common runs; surrogates and line ends are included.
    const QString alphabet = str(u"ab c\n.\u00e9\U0001F600");
    QRandomGenerator random(20240611);
    const auto randomText = [&](int maxLength) {
        QString text;
        const int length = int(random.bounded(maxLength + 1));
        for (int i = 0; i < length; ++i)
            text += alphabet.at(int(random.bounded(int(alphabet.size()))));
        return text;
    };
    // A deadline in the past cuts every bisection short, so both the coarse and the exact path
    // are exercised for the same texts.
    const DiffEngine unlimited = engineWithTimeout(0);
    const DiffEngine limited = engineWithTimeout(1.0);
    for (int round = 0; round < 300; ++round) {
        // The first 150 rounds use texts of up to 40 units and the rest up to 400. One round in
        // four compares unrelated texts; the others edit a copy of text1.
        QString text1 = randomText(round < 150 ? 40 : 400);
        QString text2 = random.bounded(4) == 0 ? randomText(400) : text1;
        // Mostly related texts: a few random edits of text1.
        for (int edits = int(random.bounded(6)); edits > 0 && !text2.isEmpty(); --edits) {
            const int at = int(random.bounded(int(text2.size())));
            text2.replace(at, int(random.bounded(8)), randomText(8));
        }
        SCOPED_TRACE(round);
        // Every result must rebuild both texts again after the semantic cleanup. Deadline::max
        // never runs out, while Deadline::min has already passed, so the same texts go through
        // both paths.
        for (const bool lineMode : {false, true}) {
            DiffList exact = unlimited.diff(text1, text2, lineMode);
            expectWellFormed(exact, text1, text2, !lineMode);
            DiffCleanup::semantic(exact);
            EXPECT_EQ(qv::textdiff::sourceText(exact), text1);
            EXPECT_EQ(qv::textdiff::targetText(exact), text2);

            expectWellFormed(limited.diff(text1, text2, lineMode, DiffEngine::Deadline::max()),
                             text1, text2, !lineMode);
            DiffList coarse = limited.diff(text1, text2, lineMode, DiffEngine::Deadline::min());
            expectWellFormed(coarse, text1, text2, !lineMode);
            DiffCleanup::semantic(coarse);
            EXPECT_EQ(qv::textdiff::sourceText(coarse), text1);
            EXPECT_EQ(qv::textdiff::targetText(coarse), text2);
        }
    }
}
