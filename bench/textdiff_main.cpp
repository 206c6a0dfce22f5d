// Times the text-difference engine on two large texts that differ in 1 % of their words, and on
// two that differ in 20 %, with the settings of the comparison screens (one-second limit, line
// pass, semantic clean-up). Prints how many of the unchanged words each result marks equal, and
// whether the lightly changed result equals the one computed without a limit. When node and the
// reference engine (laid into the build folder by scripts/setup) are there, it times that
// engine on the lightly changed texts too and prints how many times faster this one is.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <compare_files/textdiff/diffcleanup.h>
#include <compare_files/textdiff/diffengine.h>
#include <cstdio>
#include <optional>
#include <vector>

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
    /// Where each word that stayed the same lies in the older text: start and length.
    QList<std::pair<qsizetype, qsizetype>> unchangedWords;
};

// Lines of 8 to 15 words from a vocabulary of 5000, until the text reaches the wanted size;
// the newer text replaces changedPercent of the words, on average, by another one.
TextPair makeTexts(qsizetype size, quint32 seed, int changedPercent)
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
            const qsizetype start = pair.older.size();
            pair.older += word + separator;
            ++pair.words;
            const QString &other = vocabulary.at(int(random.bounded(5000)));
            if (int(random.bounded(100)) < changedPercent && other != word) {
                pair.newer += other + separator;
                ++pair.changed;
            } else {
                pair.newer += word + separator;
                pair.unchangedWords.append({start, word.size()});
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

// Share of the words that stayed the same which lie wholly in equal pieces.
double equalShare(const DiffList &diffs, const TextPair &texts)
{
    std::vector<bool> equal(size_t(texts.older.size()), false);
    qsizetype at = 0;
    for (const auto &diff : diffs) {
        if (diff.operation == qv::textdiff::Operation::Insert)
            continue;
        if (diff.operation == qv::textdiff::Operation::Equal)
            std::fill_n(equal.begin() + at, diff.text.size(), true);
        at += diff.text.size();
    }
    qsizetype marked = 0;
    for (const auto &[start, length] : texts.unchangedWords) {
        if (std::all_of(equal.begin() + start, equal.begin() + start + length,
                        [](bool e) { return e; }))
            ++marked;
    }
    return texts.unchangedWords.isEmpty() ? 1.0 : double(marked) / texts.unchangedWords.size();
}

void report(const char *label, const Run &run, const TextPair &texts)
{
    const bool correct = qv::textdiff::sourceText(run.diffs) == texts.older &&
                         qv::textdiff::targetText(run.diffs) == texts.newer;
    std::printf("%-34s diff %7.3f s  clean-up %7.3f s  total %7.3f s  %6lld pieces  "
                "%5.1f %% of unchanged words equal  %s\n",
                label, run.diffSeconds, run.cleanupSeconds, run.diffSeconds + run.cleanupSeconds,
                static_cast<long long>(run.diffs.size()), 100.0 * equalShare(run.diffs, texts),
                correct ? "rebuilds both" : "WRONG");
}

void describe(const TextPair &texts)
{
    std::printf("texts: %lld and %lld UTF-16 code units, %d words, %d changed (%.2f %%)\n",
                static_cast<long long>(texts.older.size()),
                static_cast<long long>(texts.newer.size()), texts.words, texts.changed,
                100.0 * texts.changed / texts.words);
}

struct ReferenceRun
{
    double seconds = 0;
    qsizetype pieces = 0;
};

/// The reference engine's time on the texts, or nothing (with the reason printed) when it
/// cannot run here.
std::optional<ReferenceRun> timeReference(const TextPair &texts)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString modules = QStringLiteral(QV_TEXTDIFF_REFERENCE_MODULES);
    if (node.isEmpty() || !QFileInfo::exists(modules + QStringLiteral("/diff-match-patch"))) {
        std::printf("reference engine: not installed (node and scripts/setup), comparison "
                    "skipped\n");
        return std::nullopt;
    }
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.txt"));
    const QString newer = dir.filePath(QStringLiteral("newer.txt"));
    for (const auto &[path, text] : {std::pair{older, &texts.older}, {newer, &texts.newer}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text->toUtf8()) < 0) {
            std::printf("reference engine: cannot write the texts, comparison skipped\n");
            return std::nullopt;
        }
    }
    QProcess process;
    process.start(node, {QStringLiteral(QV_TEXTDIFF_REFERENCE_SCRIPT), modules, older, newer});
    const QList<QByteArray> fields = process.waitForFinished(120'000) && process.exitCode() == 0
                                         ? process.readAllStandardOutput().trimmed().split(' ')
                                         : QList<QByteArray>();
    if (fields.size() != 2) {
        std::printf("reference engine: failed (%s), comparison skipped\n",
                    process.readAllStandardError().constData());
        return std::nullopt;
    }
    return ReferenceRun{fields[0].toDouble(), fields[1].toLongLong()};
}

} // namespace

int main(int argc, char **argv)
{
    const qsizetype size = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 1'200'000;
    DiffEngine screens; // one-second limit, as the comparison screens use it
    screens.setTimeout(1.0);
    DiffEngine unlimited;
    unlimited.setTimeout(0);

    const TextPair light = makeTexts(size, 1986, 1);
    describe(light);
    const Run limited = timeRun(screens, light, true);
    report("1 s limit, line pass (screens)", limited, light);
    const Run exact = timeRun(unlimited, light, true);
    report("no limit, line pass", exact, light);
    std::printf("equality: the screens' result %s the unlimited one\n",
                limited.diffs == exact.diffs ? "equals" : "DIFFERS FROM");
    if (const std::optional<ReferenceRun> reference = timeReference(light)) {
        const double ours = limited.diffSeconds + limited.cleanupSeconds;
        std::printf("reference engine, 1 s limit, line pass: total %7.3f s  %6lld pieces  "
                    "| ours/reference time %.2f, speed lead %.1fx\n",
                    reference->seconds, static_cast<long long>(reference->pieces),
                    ours / reference->seconds, reference->seconds / ours);
    }
    const Run charOnly = timeRun(screens, light, false);
    report("1 s limit, no line pass", charOnly, light);

    const TextPair heavy = makeTexts(size, 2024, 20);
    describe(heavy);
    const Run heavyRun = timeRun(screens, heavy, true);
    report("1 s limit, line pass (screens)", heavyRun, heavy);
    std::printf("unchanged words marked equal: %.1f %% (goal: at least 70 %%)\n",
                100.0 * equalShare(heavyRun.diffs, heavy));
    return 0;
}
