/*
 * Tests StartupSequence::run against a recording environment. The fake frame, window manager and
 * environment each append their calls to one shared log, so the exact order of the steps can be
 * compared. Gates let a test hold an awaited step open and check that nothing later starts before
 * it finishes. The frame keeps the ready action the sequence hands it; calling that action shows
 * the window at its computed start size. The sequence must also stop at a failing step and show
 * the reason, and the tray listener must show the window before focusing it.
 */
#include "apptestsupport.h"

#include <QCoroSignal>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <shell/mytraylistener.h>
#include <shell/startupenvironment.h>
#include <shell/startupfailure.h>
#include <shell/startupproblem.h>
#include <shell/startupsequence.h>
#include <shell/windowframe.h>
#include <shell/windowmanager.h>
#include <stdexcept>
#include <vector>

namespace {

// Lets a test hold an awaited step open and finish it later.
class Gate : public QObject
{
    Q_OBJECT

public:
    bool closed = false;
    void open() { emit opened(); }
    QCoro::Task<> pass()
    {
        // An open gate finishes at once. A closed one waits for the next opened signal, which is
        // not stored, so open() only releases a step that is already waiting.
        if (closed)
            co_await qCoro(this, &Gate::opened);
    }

signals:
    void opened();
};

class RecordingFrame : public WindowFrame
{
public:
    RecordingFrame(QStringList &log, QSize physical, int dpi)
        : m_log(log)
        , m_physical(physical)
        , m_dpi(dpi)
    {}
    QSize outerPhysicalSize() const override
    {
        m_log << QStringLiteral("frame.outerSize");
        return m_physical;
    }
    int dpi() const override { return m_dpi; }
    void setMinimumSize(const QSizeF &size) override { m_log << sizeEntry("minimumSize", size); }
    void setSize(const QSizeF &size) override { m_log << sizeEntry("size", size); }
    void center() override { m_log << QStringLiteral("center"); }
    void show() override { m_log << QStringLiteral("show"); }
    void setMayBeShown(bool allowed) override
    {
        m_log << (allowed ? QStringLiteral("frame.mayBeShown") : QStringLiteral("frame.hidden"));
    }
    // The action is kept rather than run, so a test decides when the window counts as ready and
    // can log the sizing calls on their own.
    void setWindowReadyAction(std::function<void()> action) override
    {
        m_log << QStringLiteral("frame.readyAction");
        readyAction = std::move(action);
    }
    std::function<void()> readyAction;

private:
    static QString sizeEntry(const char *name, const QSizeF &size)
    {
        // Logs a size as "name WxH", for example "size 1152x648".
        return QStringLiteral("%1 %2x%3")
            .arg(QLatin1String(name))
            .arg(size.width())
            .arg(size.height());
    }
    QStringList &m_log;
    QSize m_physical;
    int m_dpi;
};

class RecordingWindowManager : public WindowManager
{
public:
    explicit RecordingWindowManager(QStringList &log)
        : m_log(log)
    {}
    QCoro::Task<> ensureInitialized() override
    {
        m_log << QStringLiteral("windowManager.init");
        // Waiting on the gate keeps this step unfinished until the test opens it.
        co_await initGate.pass();
    }
    QCoro::Task<> show() override
    {
        m_log << QStringLiteral("windowManager.show");
        // Show waits on its own gate, so a test can check that focus does not come before show has
        // finished.
        co_await showGate.pass();
        m_log << QStringLiteral("windowManager.shown");
    }
    QCoro::Task<> focus() override
    {
        m_log << QStringLiteral("windowManager.focus");
        co_return;
    }
    Gate initGate;
    Gate showGate;

private:
    QStringList &m_log;
};

class RecordingEnvironment : public StartupEnvironment
{
public:
    // By default the screen is 1280x720 physical pixels at 96 dpi.
    explicit RecordingEnvironment(QSize physical = {1280, 720}, int dpi = 96)
        : frame(log, physical, dpi)
        , manager(log)
    {}
    void ensureToolkitBinding() override { log << QStringLiteral("binding"); }
    QCoro::Task<> initialiseLocalisation() override
    {
        log << QStringLiteral("localisation");
        co_await localisationGate.pass();
        // The failure comes after the gate, so a held localisation step can still be released into
        // a failure.
        if (failLocalisation)
            throw std::runtime_error("translations unreadable");
        log << QStringLiteral("localisation.done");
    }
    QCoro::Task<> initialiseBackend() override
    {
        log << QStringLiteral("backend");
        // The thrown StartupFailure carries the damaged file's path and a fixed detail, like the
        // one a real damaged database would produce.
        if (damagedFile)
            throw StartupFailure({*damagedFile, QStringLiteral("not a database")});
        co_return;
    }
    void installToolkitErrorHandler() override { log << QStringLiteral("toolkitHandler"); }
    void installUncaughtErrorHandler() override { log << QStringLiteral("uncaughtHandler"); }
    WindowManager &windowManager() override { return manager; }
    WindowFrame &windowFrame() override { return frame; }
    void startRoot() override { log << QStringLiteral("root"); }
    void addTrayListener(std::unique_ptr<qv::client::TrayListener> listener) override
    {
        log << QStringLiteral("trayListener");
        tray = std::move(listener);
    }
    void showStartupFailure(const StartupProblem &problem) override
    {
        log << QStringLiteral("failure");
        failures.push_back(problem);
    }

    // The log is declared before frame and manager, so it is constructed before they take a
    // reference to it and destroyed after them.
    QStringList log;
    RecordingFrame frame;
    RecordingWindowManager manager;
    Gate localisationGate;
    bool failLocalisation = false;
    std::optional<QString> damagedFile;
    std::unique_ptr<qv::client::TrayListener> tray;
    std::vector<StartupProblem> failures;
};

class StartupSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureAppTestApplication(); }
};

TEST_F(StartupSequenceTest, StartsEverythingInOrderAndShowsTheWindowOnlyWhenReady)
{
    RecordingEnvironment environment;
    runAppTask(StartupSequence::run(environment));

    // "binding" appears twice: once at the start and once again before the window manager is set
    // up. The frame is hidden before any other step and is not sized until the window manager is
    // initialised.
    const QStringList expected{QStringLiteral("binding"),
                               QStringLiteral("frame.hidden"),
                               QStringLiteral("localisation"),
                               QStringLiteral("localisation.done"),
                               QStringLiteral("backend"),
                               QStringLiteral("toolkitHandler"),
                               QStringLiteral("uncaughtHandler"),
                               QStringLiteral("binding"),
                               QStringLiteral("windowManager.init"),
                               QStringLiteral("frame.outerSize"),
                               QStringLiteral("frame.readyAction"),
                               QStringLiteral("root"),
                               QStringLiteral("trayListener")};
    EXPECT_EQ(environment.log, expected);
    ASSERT_TRUE(environment.frame.readyAction);
    ASSERT_NE(environment.tray, nullptr);

    environment.log.clear();
    environment.frame.readyAction();
    // At 1280x720 and 96 dpi, nine tenths of each side gives 1152x648, used both as the minimum
    // size and as the start size.
    const QStringList ready{QStringLiteral("minimumSize 1152x648"), QStringLiteral("size 1152x648"),
                            QStringLiteral("center"), QStringLiteral("show")};
    EXPECT_EQ(environment.log, ready);
}

TEST_F(StartupSequenceTest, WindowStartSizeIsNineTenthsOfTheLogicalSizeAtEveryScale)
{
    struct Case
    {
        QSize physical;
        int dpi;
        QString expected;
    };
    // Each case scales the physical size by 96/dpi before taking nine tenths of it. For example,
    // 1920x1080 at 144 dpi is 1280x720 logical, which gives 1152x648, and 1000x500 at 96 dpi gives
    // 900x450.
    const Case cases[] = {
        {{1280, 720}, 96, QStringLiteral("size 1152x648")},
        {{1920, 1080}, 144, QStringLiteral("size 1152x648")},
        {{1600, 900}, 120, QStringLiteral("size 1152x648")},
        {{1000, 500}, 96, QStringLiteral("size 900x450")},
    };
    for (const Case &c : cases) {
        RecordingEnvironment environment(c.physical, c.dpi);
        runAppTask(StartupSequence::run(environment));
        environment.log.clear();
        environment.frame.readyAction();
        EXPECT_TRUE(environment.log.contains(c.expected))
            << c.physical.width() << "x" << c.physical.height() << "@" << c.dpi << ": "
            << environment.log.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(StartupSequenceTest, AwaitedStepsFinishBeforeTheNextBegins)
{
    RecordingEnvironment environment;
    environment.localisationGate.closed = true;
    environment.manager.initGate.closed = true;
    bool finished = false;
    // The wrapper records completion, so the test can tell whether the whole sequence has
    // returned.
    auto run = [](RecordingEnvironment &env, bool &done) -> QCoro::Task<> {
        co_await StartupSequence::run(env);
        done = true;
    };
    // The task is kept in a variable so the coroutine stays alive while it is suspended on a gate.
    auto task = run(environment, finished);
    settleEvents();
    EXPECT_EQ(environment.log.last(), QStringLiteral("localisation"));

    environment.localisationGate.open();
    settleEvents();
    // Opening the first gate lets the sequence run through the backend and the handlers up to the
    // window manager, where the second gate holds it before the root is started.
    EXPECT_EQ(environment.log.last(), QStringLiteral("windowManager.init"));
    EXPECT_FALSE(environment.log.contains(QStringLiteral("root")));

    environment.manager.initGate.open();
    settleEvents();
    EXPECT_TRUE(finished);
    EXPECT_EQ(environment.log.last(), QStringLiteral("trayListener"));
}

TEST_F(StartupSequenceTest, AFailingStepShowsWhyInsteadOfTheRootAndEndsTheRoutine)
{
    struct Case
    {
        const char *name;
        bool failLocalisation;
        std::optional<QString> damagedFile;
        QString file;
        QString detail;
        QString lastStep;
    };
    // The path only has to reach the failure report unchanged; no file is opened.
    const QString database = QStringLiteral("/data/quorvel/backend/database.sqlite");
    // A localisation failure has no file, so its problem carries an empty path and the exception's
    // message as detail.
    const Case cases[] = {
        {"translations", true, std::nullopt, QString(), QStringLiteral("translations unreadable"),
         QStringLiteral("localisation")},
        {"damaged file", false, database, database, QStringLiteral("not a database"),
         QStringLiteral("backend")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEnvironment environment;
        environment.failLocalisation = c.failLocalisation;
        environment.damagedFile = c.damagedFile;
        // The error is expected to propagate out of run as a std::runtime_error after the failure
        // has been shown.
        EXPECT_THROW(runAppTask(StartupSequence::run(environment)), std::runtime_error);
        ASSERT_EQ(environment.failures.size(), 1u);
        EXPECT_EQ(environment.failures.front().file, c.file);
        EXPECT_EQ(environment.failures.front().detail, c.detail);
        // Nothing after the failing step but the reason and the window that shows it: no
        // handlers, no root, no tray.
        const qsizetype failing = environment.log.lastIndexOf(c.lastStep);
        ASSERT_GE(failing, 0);
        // After the failing step come only the failure screen and the frame setup needed to show
        // it. No handlers, no root and no tray listener follow.
        const QStringList afterFailure{QStringLiteral("failure"), QStringLiteral("frame.outerSize"),
                                       QStringLiteral("frame.readyAction")};
        EXPECT_EQ(environment.log.mid(failing + 1), afterFailure)
            << environment.log.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(environment.tray, nullptr);

        // The window, kept hidden from the start, appears with the reason at its start size.
        ASSERT_TRUE(environment.frame.readyAction);
        environment.log.clear();
        environment.frame.readyAction();
        const QStringList ready{QStringLiteral("minimumSize 1152x648"),
                                QStringLiteral("size 1152x648"), QStringLiteral("center"),
                                QStringLiteral("show")};
        EXPECT_EQ(environment.log, ready);
    }
}

// The listener's show step is held open by a closed gate, so only the show call is logged. Focus
// follows only once the gate is opened and show has completed.
TEST_F(StartupSequenceTest, LeftClickOnTheTrayShowsTheWindowThenFocusesIt)
{
    QStringList log;
    RecordingWindowManager manager(log);
    manager.showGate.closed = true;
    MyTrayListener listener(manager);
    listener.onTrayIconMouseDown();
    settleEvents();
    EXPECT_EQ(log, QStringList{QStringLiteral("windowManager.show")});
    manager.showGate.open();
    settleEvents();
    const QStringList expected{QStringLiteral("windowManager.show"),
                               QStringLiteral("windowManager.shown"),
                               QStringLiteral("windowManager.focus")};
    EXPECT_EQ(log, expected);
}

} // namespace

#include "startupsequence_test.moc"
