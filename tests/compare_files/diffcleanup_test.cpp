/*
 * Table-driven checks of the four DiffCleanup passes: merge, semanticLossless, semantic and
 * wholeCharacters. Each test lists CleanupCase rows built with the eq, del and ins helpers from
 * the shared support header. runTable applies one pass to a copy of each row's input and compares
 * the result with the row's expected pieces, naming the row on failure. The long-list rows repeat
 * a short pattern thousands of times, so a pass that rewrites the list while walking it must keep
 * every later piece in its place.
 */
#include "textdiff_test_support.h"

#include <compare_files/textdiff/diffcleanup.h>
#include <functional>
#include <gtest/gtest.h>

using namespace textdiff_test;
using qv::textdiff::DiffCleanup;

namespace {

// One table row: a label printed when the row fails, the pieces handed to the pass, and the pieces
// the pass must leave.
struct CleanupCase
{
    const char *name;
    DiffList input;
    DiffList expected;
};

// The pass edits its argument in place, so each row gets a fresh copy of its input. EXPECT rather
// than ASSERT lets every row run even after one fails.
void runTable(const std::vector<CleanupCase> &cases, const std::function<void(DiffList &)> &fn)
{
    for (const CleanupCase &c : cases) {
        DiffList diffs = c.input;
        fn(diffs);
        EXPECT_EQ(diffs, c.expected) << c.name;
    }
}

} // namespace

TEST(DiffCleanup, Merge)
{
    // Worked row, prefix and suffix detection: the two deletions merge into "adc" against the
    // insertion "abc". Their common start "a" and common end "c" become equalities, leaving del
    // "d" and ins "b". In slide edit left, the insertion "ba" ends with the "a" of the equality
    // before it, so it shifts one place left to "ab". That equality empties and is dropped, and
    // its "a" joins the next one as "ac".
    const std::vector<CleanupCase> cases = {
        {"null case", {}, {}},
        {"no change", {eq(u"a"), del(u"b"), ins(u"c")}, {eq(u"a"), del(u"b"), ins(u"c")}},
        {"merge equalities", {eq(u"a"), eq(u"b"), eq(u"c")}, {eq(u"abc")}},
        {"merge deletions", {del(u"a"), del(u"b"), del(u"c")}, {del(u"abc")}},
        {"merge insertions", {ins(u"a"), ins(u"b"), ins(u"c")}, {ins(u"abc")}},
        {"merge interweave",
         {del(u"a"), ins(u"b"), del(u"c"), ins(u"d"), eq(u"e"), eq(u"f")},
         {del(u"ac"), ins(u"bd"), eq(u"ef")}},
        {"prefix and suffix detection",
         {del(u"a"), ins(u"abc"), del(u"dc")},
         {eq(u"a"), del(u"d"), ins(u"b"), eq(u"c")}},
        {"prefix and suffix detection with equalities",
         {eq(u"x"), del(u"a"), ins(u"abc"), del(u"dc"), eq(u"y")},
         {eq(u"xa"), del(u"d"), ins(u"b"), eq(u"cy")}},
        {"one equality takes the end of the run before, the next equality and the start of "
         "the run after",
         {del(u"ab"), ins(u"cb"), eq(u"x"), eq(u"y"), del(u"de"), ins(u"df")},
         {del(u"a"), ins(u"c"), eq(u"bxyd"), del(u"e"), ins(u"f")}},
        {"slide edit left", {eq(u"a"), ins(u"ba"), eq(u"c")}, {ins(u"ab"), eq(u"ac")}},
        {"slide edit right", {eq(u"c"), ins(u"ab"), eq(u"a")}, {eq(u"ca"), ins(u"ba")}},
        {"slide edit left recursive",
         {eq(u"a"), del(u"b"), eq(u"c"), del(u"ac"), eq(u"x")},
         {del(u"abc"), eq(u"acx")}},
        {"slide edit right recursive",
         {eq(u"x"), del(u"ca"), eq(u"c"), del(u"b"), eq(u"a")},
         {eq(u"xca"), del(u"cba")}},
        {"empty merge", {del(u"b"), ins(u"ab"), eq(u"c")}, {ins(u"a"), eq(u"bc")}},
        {"empty equality", {eq(u""), ins(u"a"), eq(u"b")}, {ins(u"a"), eq(u"b")}},
    };
    // merge is passed as a plain function of a DiffList reference, so it is called without any
    // instance.
    runTable(cases, &DiffCleanup::merge);
}

TEST(DiffCleanup, SemanticLossless)
{
    // Worked row, word boundaries: the insertion "ow and the c" ends with the "c" that also ends
    // the equality before it, so it can slide one character left to "cow and the ". Both of its
    // edges then fall after a blank. Both texts stay the same; only the cut points move. In the
    // sentence rows the cut lands after the full stop.
    const std::vector<CleanupCase> cases = {
        {"null case", {}, {}},
        {"blank lines",
         {eq(u"AAA\r\n\r\nBBB"), ins(u"\r\nDDD\r\n\r\nBBB"), eq(u"\r\nEEE")},
         {eq(u"AAA\r\n\r\n"), ins(u"BBB\r\nDDD\r\n\r\n"), eq(u"BBB\r\nEEE")}},
        {"line boundaries",
         {eq(u"AAA\r\nBBB"), ins(u" DDD\r\nBBB"), eq(u" EEE")},
         {eq(u"AAA\r\n"), ins(u"BBB DDD\r\n"), eq(u"BBB EEE")}},
        {"word boundaries",
         {eq(u"The c"), ins(u"ow and the c"), eq(u"at.")},
         {eq(u"The "), ins(u"cow and the "), eq(u"cat.")}},
        {"alphanumeric boundaries",
         {eq(u"The-c"), ins(u"ow-and-the-c"), eq(u"at.")},
         {eq(u"The-"), ins(u"cow-and-the-"), eq(u"cat.")}},
        {"hitting the start", {eq(u"a"), del(u"a"), eq(u"ax")}, {del(u"a"), eq(u"aax")}},
        {"hitting the end", {eq(u"xa"), del(u"a"), eq(u"a")}, {eq(u"xaa"), del(u"a")}},
        {"sentence boundaries",
         {eq(u"The xxx. The "), ins(u"zzz. The "), eq(u"yyy.")},
         {eq(u"The xxx."), ins(u" The zzz."), eq(u" The yyy.")}},
        {"ideographic space ends a sentence like a blank",
         {eq(u"The\u3000xxx.\u3000The\u3000"), ins(u"zzz.\u3000The\u3000"), eq(u"yyy.")},
         {eq(u"The\u3000xxx."), ins(u"\u3000The\u3000zzz."), eq(u"\u3000The\u3000yyy.")}},
    };
    runTable(cases, &DiffCleanup::semanticLossless);
}

TEST(DiffCleanup, SemanticLosslessOnALongList)
{
    // Edits that empty the equality before or after them, one after another through a long
    // list: every piece has to keep its place while the list closes up behind it.
    const auto repeated = [](const DiffList &pattern, int times) {
        DiffList diffs;
        for (int i = 0; i < times; ++i)
            diffs.append(pattern);
        return diffs;
    };
    // In the first pattern each leading "a" equality is emptied and dropped, so the list loses one
    // piece per repetition while everything behind it must still line up.
    const std::vector<CleanupCase> cases = {
        {"equalities before the edits vanish",
         repeated({eq(u"a"), del(u"a"), eq(u"ax"), ins(u"Z")}, 3000),
         repeated({del(u"a"), eq(u"aax"), ins(u"Z")}, 3000)},
        {"equalities after the edits vanish",
         repeated({eq(u"xa"), del(u"a"), eq(u"a"), ins(u"Z")}, 3000),
         repeated({eq(u"xaa"), del(u"a"), ins(u"Z")}, 3000)},
        {"edits move to word boundaries",
         repeated({eq(u"The c"), ins(u"ow and the c"), eq(u"at. ")}, 3000),
         repeated({eq(u"The "), ins(u"cow and the "), eq(u"cat. ")}, 3000)},
    };
    runTable(cases, &DiffCleanup::semanticLossless);
}

TEST(DiffCleanup, Semantic)
{
    // Worked rows: in simple elimination, the one-character equality "b" is no longer than the
    // edit on either side. It becomes a deletion and an insertion of "b", and these merge into del
    // "abc", ins "b". In overlap elimination, the deletion ends with "xxx" and the insertion
    // starts with it, so those three characters become an equality. In the reverse row, the
    // insertion ends with the shared text, so the insertion comes first.
    const std::vector<CleanupCase> cases = {
        {"null case", {}, {}},
        {"no elimination 1",
         {del(u"ab"), ins(u"cd"), eq(u"12"), del(u"e")},
         {del(u"ab"), ins(u"cd"), eq(u"12"), del(u"e")}},
        {"no elimination 2",
         {del(u"abc"), ins(u"ABC"), eq(u"1234"), del(u"wxyz")},
         {del(u"abc"), ins(u"ABC"), eq(u"1234"), del(u"wxyz")}},
        {"simple elimination", {del(u"a"), eq(u"b"), del(u"c")}, {del(u"abc"), ins(u"b")}},
        {"backpass elimination",
         {del(u"ab"), eq(u"cd"), del(u"e"), eq(u"f"), ins(u"g")},
         {del(u"abcdef"), ins(u"cdfg")}},
        {"multiple eliminations",
         {ins(u"1"), eq(u"A"), del(u"B"), ins(u"2"), eq(u"_"), ins(u"1"), eq(u"A"), del(u"B"),
          ins(u"2")},
         {del(u"AB_AB"), ins(u"1A2_1A2")}},
        {"word boundaries",
         {eq(u"The c"), del(u"ow and the c"), eq(u"at.")},
         {eq(u"The "), del(u"cow and the "), eq(u"cat.")}},
        {"no overlap elimination", {del(u"abcxx"), ins(u"xxdef")}, {del(u"abcxx"), ins(u"xxdef")}},
        {"overlap elimination",
         {del(u"abcxxx"), ins(u"xxxdef")},
         {del(u"abc"), eq(u"xxx"), ins(u"def")}},
        {"reverse overlap elimination",
         {del(u"xxxabc"), ins(u"defxxx")},
         {ins(u"def"), eq(u"xxx"), del(u"abc")}},
        {"two overlap eliminations",
         {del(u"abcd1212"), ins(u"1212efghi"), eq(u"----"), del(u"A3"), ins(u"3BC")},
         {del(u"abcd"), eq(u"1212"), ins(u"efghi"), eq(u"----"), del(u"A"), eq(u"3"), ins(u"BC")}},
        {"eliminations and overlaps far into a long list",
         [] {
             // Each repetition places the backpass and overlap rows above between long equalities.
             // The expected list is those rows' results repeated, so every cleanup has to land in
             // its own repetition.
             DiffList diffs;
             for (int i = 0; i < 3000; ++i)
                 diffs.append({eq(u"long kept text "), del(u"ab"), eq(u"cd"), del(u"e"), eq(u"f"),
                               ins(u"g"), eq(u"more kept text "), del(u"abcxxx"), ins(u"xxxdef")});
             return diffs;
         }(),
         [] {
             DiffList diffs;
             for (int i = 0; i < 3000; ++i)
                 diffs.append({eq(u"long kept text "), del(u"abcdef"), ins(u"cdfg"),
                               eq(u"more kept text "), del(u"abc"), eq(u"xxx"), ins(u"def")});
             return diffs;
         }()},
    };
    runTable(cases, &DiffCleanup::semantic);
}

// In low halves differ, the high half that ends the equality moves onto the front of both the
// deletion and the insertion, so each edit holds a whole pair. In high halves differ, the low half
// that opens the next equality is moved onto the end of both edits instead.
TEST(DiffCleanup, WholeCharacters)
{
    // U+1F600 is D83D DE00, U+1F601 D83D DE01, U+1F680 D83D DE80.
    const std::vector<CleanupCase> cases = {
        {"nothing to move", {eq(u"a"), del(u"b"), ins(u"c")}, {eq(u"a"), del(u"b"), ins(u"c")}},
        {"low halves differ",
         {eq(u"x\xD83D"), del(u"\xDE00"), ins(u"\xDE01"), eq(u"y")},
         {eq(u"x"), del(u"\xD83D\xDE00"), ins(u"\xD83D\xDE01"), eq(u"y")}},
        {"only the high half in common",
         {eq(u"\xD83D"), del(u"\xDE00"), ins(u"\xDE01")},
         {del(u"\xD83D\xDE00"), ins(u"\xD83D\xDE01")}},
        {"insert splits a pair's neighbour",
         {eq(u"\xD83D"), ins(u"\xDE80\xD83D"), eq(u"\xDE00!")},
         {del(u"\xD83D\xDE00"), ins(u"\xD83D\xDE80\xD83D\xDE00"), eq(u"!")}},
        {"high halves differ",
         {eq(u"a"), del(u"\xD83C"), ins(u"\xD83D"), eq(u"\xDE00z")},
         {eq(u"a"), del(u"\xD83C\xDE00"), ins(u"\xD83D\xDE00"), eq(u"z")}},
        {"pair split between two inserts of one run",
         {eq(u"\xD83D\xDE00\xD83D"), ins(u"\xDE01\xD83D"), del(u"\xDE00"), ins(u"\xDE01"),
          eq(u"b")},
         {eq(u"\xD83D\xDE00"), del(u"\xD83D\xDE00"), ins(u"\xD83D\xDE01\xD83D\xDE01"), eq(u"b")}},
        {"pair split between two deletes of one run",
         {eq(u"a"), del(u"x\xD83D"), ins(u"y"), del(u"\xDE00"), eq(u"b")},
         {eq(u"a"), del(u"x\xD83D\xDE00"), ins(u"y"), eq(u"b")}},
        {"pair inside an equality stays",
         {eq(u"\xD83D\xDE00"), ins(u"b")},
         {eq(u"\xD83D\xDE00"), ins(u"b")}},
    };
    // In the insert-splits row, pulling in the high half before and the low half after turns the
    // unchanged pair into a deletion, and the insertion is rebuilt around it.
    runTable(cases, &DiffCleanup::wholeCharacters);
}
