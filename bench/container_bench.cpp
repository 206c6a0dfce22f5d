// Packs and encrypts a large document into its container and back, and does the same work with
// zip -6 and openssl enc for comparison, printing seconds, throughput, peak memory, how many
// times faster than the tools each direction is, and whether the document came back intact.
//
// Usage: container_bench [size in MB, default 50] [--no-tools]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <db_services/container/aes256cbc.h>
#include <db_services/container/encrypteddocumentfile.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The process environment is passed to posix_spawn, so the tools run with the same environment as
// the bench.
extern char **environ;

using qv::services::Aes256Cbc;
using qv::services::EncryptedDocumentFile;

namespace {

// Holds one direction's measurements. For the tools, seconds and cpuSeconds add up over the two
// tool runs of that direction, while peakMb keeps the larger of the two peaks.
struct Figures
{
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMb = 0;
};

// User plus system time, with the microseconds summed before dividing: 0.4 s and 0.7 s of
// remainders give 1.1 s.
double cpuSeconds(const rusage &usage)
{
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// Called just before each of our own steps, so the peak read afterwards belongs to that step and
// not to an earlier one.
void resetPeakMemory()
{
    // Linux resets the process's peak resident size when 5 is written here.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

// VmHWM is given in kB; mid(6) skips "VmHWM:", so "VmHWM:   204800 kB" yields 200 MB. Returns 0
// when the file cannot be read or has no such line.
double peakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

// Writes exactly size bytes in chunks of about 1 MiB, from a generator seeded with 42 so every run
// writes the same document. Every fourth chunk (index 3, 7, ...) is random.
bool writeDocument(const QString &path, qint64 size)
{
    // Mostly text-like words, with a quarter of incompressible bytes, like a mix of office
    // documents and images.
    static const char *const words[] = {"agreement ", "clause ", "party ", "shall ",
                                        "version ",   "the ",    "of ",    "delivery\n"};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    QRandomGenerator generator(42);
    QByteArray chunk;
    qint64 written = 0;
    int index = 0;
    while (written < size) {
        chunk.clear();
        if (index++ % 4 == 3) {
            chunk.resize(1 << 20);
            // fillRange fills 32-bit words, so chunk.size() / 4 = 262144 words cover the whole
            // MiB.
            generator.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        } else {
            // A text chunk can run past 1 MiB by one word plus a number; it is written whole
            // unless the step below shortens it.
            while (chunk.size() < (1 << 20)) {
                chunk.append(words[generator.bounded(8)]);
                chunk.append(QByteArray::number(generator.bounded(100000)));
            }
        }
        // Shortens only the last chunk to what remains: with 1 MiB left and a 1 MiB + 7 byte
        // chunk, 7 bytes are dropped.
        chunk.truncate(static_cast<qsizetype>(std::min<qint64>(chunk.size(), size - written)));
        if (file.write(chunk) != chunk.size()) {
            return false;
        }
        written += chunk.size();
    }
    return true;
}

// Files differ if either cannot be opened or their sizes differ; otherwise they are compared in 1
// MiB blocks.
bool sameFiles(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size()) {
        return false;
    }
    while (!first.atEnd()) {
        if (first.read(1 << 20) != second.read(1 << 20)) {
            return false;
        }
    }
    return true;
}

/// Runs a tool (all paths absolute, output discarded) to completion; adds its wall time and records
/// its peak memory.
bool runTool(const QStringList &arguments, Figures &figures)
{
    // storage keeps the encoded arguments alive while argv points into them. argv ends with
    // nullptr, as posix_spawn requires.
    std::vector<QByteArray> storage;
    for (const QString &argument : arguments) {
        storage.push_back(QFile::encodeName(argument));
    }
    std::vector<char *> argv;
    for (QByteArray &argument : storage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the child's stdout goes to /dev/null; its stderr still reaches the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // posix_spawn does not search PATH, so the program's full path is looked up here, while
    // argv[0] keeps the bare name.
    const QByteArray program = QFile::encodeName(QStandardPaths::findExecutable(arguments.first()));
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and returns its own resource usage, so the CPU time and ru_maxrss (kB
    // on Linux) are the tool's alone.
    if (wait4(pid, &status, 0, &usage) != pid) {
        return false;
    }
    // Time and usage are added whether or not the tool succeeded; only a clean exit with status 0
    // returns true.
    figures.seconds += timer.nsecsElapsed() / 1e9;
    figures.cpuSeconds += cpuSeconds(usage);
    figures.peakMb = std::max(figures.peakMb, usage.ru_maxrss / 1024.0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// With tools null only our figures are printed. Throughput is the document size divided by the
// seconds.
void printRow(const char *operation, double sizeMb, const Figures &ours, const Figures *tools)
{
    std::printf("%-16s ours %6.2f s (cpu %6.2f s) %7.1f MB/s peak %5.1f MB", operation,
                ours.seconds, ours.cpuSeconds, sizeMb / ours.seconds, ours.peakMb);
    if (tools) {
        std::printf(" | tools %6.2f s (cpu %6.2f s) %7.1f MB/s peak %5.1f MB | ours/tools time "
                    "%.2f",
                    tools->seconds, tools->cpuSeconds, sizeMb / tools->seconds, tools->peakMb,
                    ours.seconds / tools->seconds);
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    qint64 sizeMb = 50;
    bool withTools = true;
    // Any positive number sets the size, the last one winning; other arguments apart from
    // --no-tools are ignored.
    for (const QString &argument : application.arguments().mid(1)) {
        if (argument == QStringLiteral("--no-tools")) {
            withTools = false;
        } else if (argument.toLongLong() > 0) {
            sizeMb = argument.toLongLong();
        }
    }
    // A missing tool turns the comparison off instead of stopping the bench.
    for (const char *tool : {"zip", "unzip", "openssl"}) {
        if (withTools && QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            std::printf("%s not found: comparing with the tools is skipped\n", tool);
            withTools = false;
        }
    }

    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("document.bin"));
    const QString container = document + QStringLiteral(".encrypted");
    const QString restored = dir.filePath(QStringLiteral("restored.bin"));
    // The size is in MiB: 50 << 20 = 52428800 bytes.
    if (!dir.isValid() || !writeDocument(document, sizeMb << 20)) {
        std::fprintf(stderr, "cannot write the test document\n");
        return 1;
    }
    QByteArray key(32, Qt::Uninitialized);
    // Eight 32-bit words fill the 32-byte key.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), 8);
    std::printf("document: %lld MB in %s\n", static_cast<long long>(sizeMb),
                qPrintable(dir.path()));

    Figures packOurs;
    Figures unpackOurs;
    QElapsedTimer timer;
    resetPeakMemory();
    double cpuBefore = ownCpuSeconds();
    timer.start();
    // Wall time comes from the timer; CPU time is this process's getrusage before and after, which
    // covers all of its threads.
    EncryptedDocumentFile::pack(document, container, key);
    packOurs.seconds = timer.nsecsElapsed() / 1e9;
    packOurs.cpuSeconds = ownCpuSeconds() - cpuBefore;
    packOurs.peakMb = peakMemoryMb();
    // Kept to compare with the size of the tools' ciphertext later.
    const qint64 containerSize = QFile(container).size();

    resetPeakMemory();
    cpuBefore = ownCpuSeconds();
    timer.restart();
    EncryptedDocumentFile::unpackToFile(container, restored, key);
    unpackOurs.seconds = timer.nsecsElapsed() / 1e9;
    unpackOurs.cpuSeconds = ownCpuSeconds() - cpuBefore;
    unpackOurs.peakMb = peakMemoryMb();
    // No timings are printed unless the round trip reproduces the document exactly.
    if (!sameFiles(document, restored)) {
        std::fprintf(stderr, "the restored document differs\n");
        return 1;
    }
    std::printf("equality: the unpacked document is identical to the original\n");
    std::printf("container: %.1f MB on %d cores\n", containerSize / 1048576.0,
                QThread::idealThreadCount());

    if (!withTools) {
        printRow("pack+encrypt", sizeMb, packOurs, nullptr);
        printRow("decrypt+unpack", sizeMb, unpackOurs, nullptr);
        return 0;
    }

    const QString hexKey = QString::fromLatin1(key.toHex());
    // A fresh random vector is used, and the same hex key and vector go to both openssl calls so
    // that decryption matches encryption.
    const QString hexVector = QString::fromLatin1(Aes256Cbc::randomVector().toHex());
    const QString toolZip = dir.filePath(QStringLiteral("tool.zip"));
    const QString toolCiphertext = dir.filePath(QStringLiteral("tool.ciphertext"));
    const QString toolUnzipped = dir.filePath(QStringLiteral("tool-back.zip"));
    const QString toolOut = dir.filePath(QStringLiteral("out"));
    Figures packTools;
    Figures unpackTools;
    // The chain stops at the first failing tool. zip and encryption add to packTools; decryption
    // and unzip add to unpackTools.
    const bool ok =
        runTool({QStringLiteral("zip"), QStringLiteral("-q"), QStringLiteral("-6"),
                 QStringLiteral("-j"), toolZip, document},
                packTools) &&
        runTool({QStringLiteral("openssl"), QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"),
                 QStringLiteral("-K"), hexKey, QStringLiteral("-iv"), hexVector,
                 QStringLiteral("-in"), toolZip, QStringLiteral("-out"), toolCiphertext},
                packTools) &&
        runTool({QStringLiteral("openssl"), QStringLiteral("enc"), QStringLiteral("-d"),
                 QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"), hexKey,
                 QStringLiteral("-iv"), hexVector, QStringLiteral("-in"), toolCiphertext,
                 QStringLiteral("-out"), toolUnzipped},
                unpackTools) &&
        runTool({QStringLiteral("unzip"), QStringLiteral("-q"), QStringLiteral("-o"), toolUnzipped,
                 QStringLiteral("-d"), toolOut},
                unpackTools);
    // zip -j stores the bare file name, so unzip -d puts the file at out/document.bin.
    if (!ok || !sameFiles(document, toolOut + QStringLiteral("/document.bin"))) {
        std::fprintf(stderr, "the standard tools failed\n");
        return 1;
    }
    // Our container is compared with the encrypted archive, the tools' equivalent output.
    std::printf("tools' archive: %.1f MB (ours/tools size %.3f)\n",
                QFile(toolZip).size() / 1048576.0,
                double(containerSize) / double(QFile(toolCiphertext).size()));
    printRow("pack+encrypt", sizeMb, packOurs, &packTools);
    printRow("decrypt+unpack", sizeMb, unpackOurs, &unpackTools);
    // A figure above 1 means our direction was faster than the two tools together.
    std::printf("speed-up over the tools: pack %.2fx, unpack %.2fx\n",
                packTools.seconds / packOurs.seconds, unpackTools.seconds / unpackOurs.seconds);
    return 0;
}
