// Decodes the codec's two costliest shapes of input and prints their time and peak memory
// against a floor of the same size measured in the same run: a map of many keys against a list
// of the same texts, and lists nested to the depth limit that each claim the rest of the
// message against one flat list of as many nulls.
//
// Usage: bench_codec
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <value/messagecodec.h>

using qv::MessageCodec;

namespace {

void appendSize(QByteArray &out, quint64 n)
{
    do {
        out.append(char((n & 0x7f) | (n > 0x7f ? 0x80 : 0)));
        n >>= 7;
    } while (n);
}

QByteArray texts(char tag, int count)
{
    QByteArray bytes(1, tag);
    appendSize(bytes, quint64(count));
    for (int i = 0; i < count; ++i) {
        const QByteArray text = QByteArray::number(i, 36);
        if (tag == '\x09') {
            bytes.append(char(text.size())).append(text).append('\0');
        } else {
            bytes.append('\x05').append(char(text.size())).append(text);
        }
    }
    return bytes;
}

QByteArray nestedLists(int depth, qsizetype total)
{
    QByteArray bytes;
    for (int level = 0; level < depth; ++level) {
        bytes.append('\x08');
        appendSize(bytes, quint64(total - bytes.size() - 3));
    }
    bytes.resize(total, '\0');
    return bytes;
}

void resetPeakMemory()
{
    // Linux resets the process's peak resident size when 5 is written here.
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

// A figure of /proc/self/status in MB: VmHWM is the peak resident size, VmPeak the peak of the
// address space, which also counts what was reserved and never touched.
double statusMb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

struct Figures
{
    double ms = 0;
    double peakMb = 0;
    double addressSpaceMb = 0;
};

Figures decodeTimed(const QByteArray &bytes)
{
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    (void)MessageCodec::decode(bytes);
    return {double(timer.nsecsElapsed()) / 1e6, statusMb("VmHWM:"), statusMb("VmPeak:")};
}

void print(const char *what, const Figures &figures, const Figures &floor)
{
    std::printf("%-32s %9.2f ms (%6.1fx floor %8.2f ms)  peak %6.1f MB (floor %6.1f MB)  "
                "address space %7.1f MB (floor %7.1f MB)\n",
                what, figures.ms, figures.ms / floor.ms, floor.ms, figures.peakMb, floor.peakMb,
                figures.addressSpaceMb, floor.addressSpaceMb);
}

} // namespace

int main()
{
    constexpr int keys = 51'688;
    const Figures listFloor = decodeTimed(texts('\x08', keys));
    print("map of 51,688 keys", decodeTimed(texts('\x09', keys)), listFloor);

    constexpr qsizetype megabyte = 1 << 20;
    const Figures flatFloor = decodeTimed(nestedLists(1, megabyte));
    print("128 nested lists claiming 1 MB",
          decodeTimed(nestedLists(MessageCodec::maxDepth, megabyte)), flatFloor);
    return 0;
}
