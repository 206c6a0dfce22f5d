// Times the text-difference engine on two large texts that differ in 1 % of their words, with
// the settings of the comparison screens (one-second limit, line pass, semantic clean-up).
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <compare_files/textdiff/diffcleanup.h>
#include <compare_files/textdiff/diffengine.h>
#include <cstdio>

using qv::textdiff::DiffCleanup;
using qv::textdiff::DiffEngine;
using qv::textdiff::DiffList;

namespace {

QString makeWord(QRandomGenerator &random)
{
    static const char16_t letters[] = u"etaoinshrdlucmfwypvbgkjqxz";
    QString word;
    const int length = 2 + int(random.bounded(9));
    for (int i = 0; i < length; ++i)
        word += QChar(letters[random.bounded(26)]);
    return word;
}

struct TextPair
{
    QString older;
    QString newer;
    int words = 0;
    int changed = 0;
};

// Lines of 8 to 15 words from a vocabulary of 5000, until the text reaches the wanted size;
// the newer text replaces every hundredth word, on average, by another one.
TextPair makeTexts(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList vocabulary;
    for (int i = 0; i < 5000; ++i)
        vocabulary.append(makeWord(random));
    TextPair pair;
    while (pair.older.size() < size) {
        const int wordsInLine = 8 + int(random.bounded(8));
        for (int w = 0; w < wordsInLine; ++w) {
            const QString &word = vocabulary.at(int(random.bounded(5000)));
            const QString separator =
                w + 1 == wordsInLine ? QStringLiteral(".\n") : QStringLiteral(" ");
            pair.older += word + separator;
            ++pair.words;
            if (random.bounded(100) == 0) {
                pair.newer += vocabulary.at(int(random.bounded(5000))) + separator;
                ++pair.changed;
            } else {
                pair.newer += word + separator;
            }
        }
    }
    return pair;
}

struct Run
{
    double diffSeconds = 0;
    double cleanupSeconds = 0;
    DiffList diffs;
};

Run timeRun(const DiffEngine &engine, const TextPair &texts, bool lineMode)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    run.diffs = engine.diff(texts.older, texts.newer, lineMode);
    run.diffSeconds = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    DiffCleanup::semantic(run.diffs);
    run.cleanupSeconds = double(timer.nsecsElapsed()) / 1e9;
    return run;
}

void report(const char *label, const Run &run, const TextPair &texts)
{
    const bool correct = qv::textdiff::sourceText(run.diffs) == texts.older &&
                         qv::textdiff::targetText(run.diffs) == texts.newer;
    std::printf("%-34s diff %7.3f s  clean-up %7.3f s  total %7.3f s  %6lld pieces  %s\n", label,
                run.diffSeconds, run.cleanupSeconds, run.diffSeconds + run.cleanupSeconds,
                static_cast<long long>(run.diffs.size()), correct ? "rebuilds both" : "WRONG");
}

} // namespace

int main(int argc, char **argv)
{
    const qsizetype size = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1'200'000;
    const TextPair texts = makeTexts(size, 1986);
    std::printf("texts: %lld and %lld UTF-16 code units, %d words, %d changed (%.2f %%)\n",
                static_cast<long long>(texts.older.size()),
                static_cast<long long>(texts.newer.size()), texts.words, texts.changed,
                100.0 * texts.changed / texts.words);

    DiffEngine screens; // one-second limit, as the comparison screens use it
    screens.setTimeout(1.0);
    const Run limited = timeRun(screens, texts, true);
    report("1 s limit, line pass (screens)", limited, texts);

    DiffEngine unlimited;
    unlimited.setTimeout(0);
    const Run exact = timeRun(unlimited, texts, true);
    report("no limit, line pass", exact, texts);
    std::printf("screens' result %s the unlimited one\n",
                limited.diffs == exact.diffs ? "equals" : "differs from");

    const Run charOnly = timeRun(screens, texts, false);
    report("1 s limit, no line pass", charOnly, texts);
    return 0;
}
