// Runs the built quorvel as a process, from a folder of its own with or without the module.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// exitCode stays -1 when the child was killed by a signal or timed out; errors then holds the
// captured stderr or "timed out".
struct ProcessResult
{
    int exitCode = -1;
    std::string errors;
};

// Starts program with the raw argument bytes (so that malformed text reaches it as it is) and
// the extra environment, and waits for it.
ProcessResult runProgram(const QString &program, const std::vector<std::string> &arguments,
                         const std::vector<std::string> &environment, const QString &errorFile)
{
    // argv points into path and the caller's argument strings. fork copies them into the child, so
    // they are still valid at execv.
    std::vector<char *> argv;
    const std::string path = program.toStdString();
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string errors = errorFile.toStdString();

    const pid_t child = fork();
    if (child == 0) {
        // putenv keeps the pointer it is given instead of copying the string. That works here
        // because the child calls exec right away.
        for (const std::string &entry : environment)
            putenv(const_cast<char *>(entry.c_str()));
        // stderr goes to the errors file, truncated on each run, and stdin to /dev/null so the
        // program can never block waiting for input.
        const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        // No controlling terminal: started from the desktop, not from a console.
        setsid();
        execv(argv[0], argv.data());
        // Reached only if execv fails; _exit skips the atexit handlers and GoogleTest state that
        // the child inherited.
        _exit(127);
    }
    ProcessResult run;
    int status = 0;
    // The parent polls every 20 ms for up to 60 s. On timeout it kills and reaps the child so no
    // zombie remains, and returns exitCode -1.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            run.errors = "timed out";
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The errors file is read only after the child has exited, so its contents are complete.
    std::ifstream in(errors);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    return run;
}

class HostProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The program is copied into its own temporary folder, so whether the module is present
        // depends only on installModule.
        m_program = m_dir.filePath(QStringLiteral("quorvel"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_EXE), m_program));
        m_report = m_dir.filePath(QStringLiteral("report.json"));
        // The report path, config home and runtime dir all point into the temporary folder, so
        // parallel runs share nothing.
        m_environment = {"QV_TEST_MODULE_REPORT=" + m_report.toStdString(),
                         "XDG_CONFIG_HOME=" +
                             m_dir.filePath(QStringLiteral("config")).toStdString(),
                         "XDG_RUNTIME_DIR=" + m_dir.path().toStdString()};
    }

    void installModule()
    {
        // The module goes to data/app.so, with an empty data/virell_assets folder beside it.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("data/virell_assets")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_MODULE),
                                m_dir.filePath(QStringLiteral("data/app.so"))));
    }

    QJsonObject report() const
    {
        QFile file(m_report);
        // A missing report gives an empty object, so the field checks below fail instead of
        // crashing.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    ProcessResult run(const std::vector<std::string> &arguments,
                      const std::vector<std::string> &extraEnvironment = {})
    {
        std::vector<std::string> environment = m_environment;
        // Extra entries are applied after the base ones, so a later entry for the same name wins.
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        return runProgram(m_program, arguments, environment,
                          m_dir.filePath(QStringLiteral("errors.txt")));
    }

    QTemporaryDir m_dir;
    QString m_program;
    QString m_report;
    std::vector<std::string> m_environment;
};

} // namespace

TEST_F(HostProcess, EndsWithOneWhenTheViewCannotBeCreated)
{
    // No module is installed here, so view creation fails and the program exits with 1.
    const ProcessResult result = run({});
    EXPECT_EQ(result.exitCode, 1) << result.errors;
    EXPECT_NE(result.errors.find("Failed to create view controller.\n"), std::string::npos)
        << result.errors;
}

TEST_F(HostProcess, EndsWithZeroAfterTheWindowIsClosedAndPassesTheArguments)
{
    installModule();
    // The middle arguments: an empty one and a lone surrogate, which arrives empty.
    const ProcessResult result = run({"--close-when-ready", "", "\xED\xA0\x80", "\xC3\xBC"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    const QJsonObject received = report();
    EXPECT_EQ(received.value(QStringLiteral("arguments")).toArray(),
              (QJsonArray{QStringLiteral("--close-when-ready"), QString(), QString(),
                          QStringLiteral("\u00fc")}));
    EXPECT_TRUE(received.value(QStringLiteral("windowFrame")).toBool());
}

// The one test on a real display: its own Xvfb, and a screenshot of the running window.
TEST_F(HostProcess, ShowsItsWindowOnARealDisplay)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    installModule();
    // The display number starts at 90 + pid % 50 (90 to 139) and steps past any existing lock
    // file, so parallel runs pick different displays.
    int display = 90 + int(getpid() % 50);
    while (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(display)))
        ++display;
    const std::string displayName = ":" + std::to_string(display);
    const pid_t server = fork();
    if (server == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execl(xvfb.toLocal8Bit().constData(), "Xvfb", displayName.c_str(), "-screen", "0",
              "1600x1000x24", "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(display);
    // Waits up to 500 × 10 ms = 5 s for the X socket to appear before starting the program.
    for (int i = 0; i < 500 && !QFileInfo::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const QString shot = m_dir.filePath(QStringLiteral("screenshot.png"));
    const ProcessResult result = run({"--screenshot=" + shot.toStdString()},
                                     {"DISPLAY=" + displayName, "QT_QPA_PLATFORM=xcb"});
    // Xvfb is stopped and reaped before any assertion can return early, so it never outlives the
    // test.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    EXPECT_EQ(result.exitCode, 0) << result.errors;
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << result.errors;
    // The module's purple view is on the screen.
    int purple = 0;
    // Samples every 4th pixel in both directions, one pixel in 16, and requires more than 1000
    // exact colour matches.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            purple += image.pixelColor(x, y).rgb() == qRgb(0x56, 0x10, 0xD4);
    }
    EXPECT_GT(purple, 1000);
    // Keeps a copy of the screenshot at SCREENSHOT_COPY, replacing any earlier one.
    QFile::remove(QStringLiteral(SCREENSHOT_COPY));
    QFile::copy(shot, QStringLiteral(SCREENSHOT_COPY));
}
