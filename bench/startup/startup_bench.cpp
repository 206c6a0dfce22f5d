// Prints how long the application takes from its start to its first window on the screen,
// side by side with a one-label Qt window: both started in turn, several rounds, on an Xvfb
// display of the bench's own. Each is timed to its window's map event, and to the last change
// of the window's size after that (a window that is shown and then resized reaches the size
// a person works with only then).
//
// bench_startup [rounds]   (9 by default; one more of each is run first and not counted)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// An Xvfb display of the bench's own, ended with it.
class VirtualDisplay
{
public:
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            out() << "Xvfb is not installed (scripts/setup installs it)\n";
            return false;
        }
        int display = 90 + int(getpid() % 50);
        while (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
            ++display;
        m_name = QStringLiteral(":%1").arg(display);
        m_server.start(xvfb, {m_name, QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
        for (int i = 0; i < 500 && !QFileInfo::exists(socket); ++i)
            QThread::msleep(10);
        m_connection = xcb_connect(m_name.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(m_connection)) {
            out() << "cannot connect to Xvfb on " << m_name << '\n';
            return false;
        }
        // Every top-level window that is mapped shows up as a map event of the root.
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        return true;
    }

    ~VirtualDisplay()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.terminate();
        m_server.waitForFinished();
    }

    const QString &name() const { return m_name; }

    /// Drops the events of earlier runs.
    void discardEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
            free(event);
    }

    /// When a top-level window was first mapped and when it last changed its size after that,
    /// in milliseconds from clock's start.
    struct Appearance
    {
        double mapped = -1;
        double settled = -1;
    };

    /// Waits for a top-level window to be mapped, then for its size to stay put for
    /// settleMs; nothing when no window is mapped within timeoutMs.
    std::optional<Appearance> waitForWindow(const QElapsedTimer &clock, int timeoutMs, int settleMs)
    {
        Appearance seen;
        xcb_window_t window = XCB_NONE;
        quint32 size = 0;
        pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (clock.elapsed() < timeoutMs) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const double ms = clock.nsecsElapsed() / 1e6;
                const int type = event->response_type & 0x7f;
                if (type == XCB_MAP_NOTIFY && window == XCB_NONE) {
                    const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                    if (!map->override_redirect) {
                        window = map->window;
                        seen.mapped = seen.settled = ms;
                    }
                } else if (type == XCB_CONFIGURE_NOTIFY && window != XCB_NONE) {
                    const auto *configure = reinterpret_cast<xcb_configure_notify_event_t *>(event);
                    const quint32 now = quint32(configure->width) << 16 | configure->height;
                    if (configure->window == window && now != size) {
                        if (size != 0)
                            seen.settled = ms;
                        size = now;
                    }
                }
                free(event);
            }
            if (window != XCB_NONE && clock.nsecsElapsed() / 1e6 > seen.settled + settleMs)
                return seen;
            poll(&fd, 1, 5);
        }
        return std::nullopt;
    }

private:
    QProcess m_server;
    QString m_name;
    xcb_connection_t *m_connection = nullptr;
};

struct Program
{
    const char *label;
    QString path;
    QList<double> mapped;
    QList<double> settled;
};

// How long program takes to show its first window, or nothing when it shows none.
std::optional<VirtualDisplay::Appearance> timeOne(VirtualDisplay &display, const Program &program,
                                                  const QProcessEnvironment &environment)
{
    display.discardEvents();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setWorkingDirectory(QFileInfo(program.path).path());
    QElapsedTimer clock;
    clock.start();
    process.start(program.path, {});
    const std::optional<VirtualDisplay::Appearance> seen =
        display.waitForWindow(clock, 30000, 1500);
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
    return seen;
}

QString ms(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 9;
    VirtualDisplay display;
    if (!display.start())
        return 1;

    // One home for all rounds: the first, uncounted run of the application is its first start.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = home.filePath(QLatin1String(variable));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment.insert(QLatin1String(variable), folder);
    }

    Program programs[] = {{"application", QStringLiteral(QUORVEL_EXE), {}, {}},
                          {"one-label Qt window", QStringLiteral(LABEL_EXE), {}, {}}};
    for (int round = -1; round < rounds; ++round) {
        // Alternating which goes first spreads the machine's changing load over both.
        for (int i = 0; i < 2; ++i) {
            Program &program = programs[(round & 1) ? 1 - i : i];
            const std::optional<VirtualDisplay::Appearance> seen =
                timeOne(display, program, environment);
            if (!seen) {
                out() << program.label << ": no window within 30 s\n";
                return 1;
            }
            if (round >= 0) {
                program.mapped.append(seen->mapped);
                program.settled.append(seen->settled);
            }
        }
    }
    const Program &application = programs[0];
    const Program &label = programs[1];
    for (const Program &program : programs) {
        out() << program.label << ": window mapped after " << ms(median(program.mapped))
              << ", at its final size after " << ms(median(program.settled)) << " (medians of "
              << program.mapped.size() << " runs)\n";
    }
    out() << "ratio, window mapped: "
          << QString::number(median(application.mapped) / median(label.mapped), 'f', 2)
          << "\nratio, window at its final size: "
          << QString::number(median(application.settled) / median(label.settled), 'f', 2)
          << " (goal: at most 1.3)\n";
    return 0;
}
