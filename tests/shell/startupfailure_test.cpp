// A start on a damaged file, as the module meets it: the real deployment file and stores behind
// the real channels, and the screen the person is left with.

#include "apptestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <backendtestenvironment.h>
#include <functional>
#include <gtest/gtest.h>
#include <shell/moduleenvironment.h>
#include <shell/startupfailure.h>

using qv::test::BackendTestEnvironment;

namespace {

QByteArray contents(const QString &path)
{
    // An unreadable or missing file yields an empty array, so a comparison against it fails
    // instead of throwing.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void overwrite(const QString &path, const QByteArray &bytes)
{
    // The data folder may not exist yet in a fresh deployment, so the parent folders are created
    // before writing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // An ASSERT in a helper returns only from the helper, so a failed open stops this write but
    // not the calling loop.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The deployment file with one character of its document key changed.
QByteArray withChangedKey(const QByteArray &deployment)
{
    QJsonObject json = QJsonDocument::fromJson(deployment).object();
    QString key = json.value(QStringLiteral("documentKey")).toString();
    // Swapping between two letters guarantees the first character really changes: an 'A' becomes
    // 'B' and anything else becomes 'A'.
    key[0] = key[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    json.insert(QStringLiteral("documentKey"), key);
    return QJsonDocument(json).toJson();
}

BackendTestEnvironment::Options uninitialised()
{
    BackendTestEnvironment::Options options;
    // With the app left uninitialised, the backend start runs only inside the ModuleEnvironment
    // under test, where its failure can be caught.
    options.initializeApp = false;
    return options;
}

TEST(StartupFailureTest, ADamagedFileIsNamedOnScreenLeftUnchangedAndQuitCloses)
{
    ensureAppTestApplication();
    struct Case
    {
        const char *name;
        // Which file to damage, and how, in a fresh deployment.
        std::function<QString(const BackendTestEnvironment &)> file;
        std::function<QByteArray(const QByteArray &)> damage;
    };
    const auto notJson = [](const QByteArray &) {
        return QByteArray("{\"clientOptions\": ");
    };
    const auto garbage = [](const QByteArray &) {
        return QByteArray("this is no database file, and it must stay as it is");
    };
    const auto deployment = [](const BackendTestEnvironment &env) {
        return env.deploymentFile();
    };
    // Returns a selector that points at the named file inside that environment's data folder.
    const auto inData = [](const char *name) {
        return [name](const BackendTestEnvironment &env) {
            return QDir(env.dataFolder()).filePath(QLatin1String(name));
        };
    };
    const Case cases[] = {
        {"deployment file that does not parse", deployment, notJson},
        {"deployment file whose key fails its check", deployment, withChangedKey},
        {"damaged database", inData("database.sqlite"), garbage},
        {"damaged account store", inData("auth.sqlite"), garbage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BackendTestEnvironment env(uninitialised());
        const QString path = c.file(env);
        // Each damage function receives the current contents. Only the key change uses them; the
        // others replace the file outright.
        overwrite(path, c.damage(contents(path)));
        // The damaged bytes are read back so the test can later check that the failed start wrote
        // nothing to the file.
        const QByteArray damaged = contents(path);

        QWidget view;
        view.resize(900, 600);
        view.show();
        ModuleEnvironment module(&view);
        std::optional<StartupProblem> problem;
        try {
            // Only a StartupFailure is caught, so any other exception fails the test directly.
            runAppTask(module.initialiseBackend());
        } catch (const StartupFailure &failure) {
            problem = failure.problem();
        }
        ASSERT_TRUE(problem) << "the start went on";
        EXPECT_EQ(problem->file, path);
        EXPECT_FALSE(problem->detail.isEmpty());
        // The damaged file must be left exactly as it was damaged.
        EXPECT_EQ(contents(path), damaged);

        module.showStartupFailure(*problem);
        settleEvents();
        auto *file = view.findChild<QLabel *>(QStringLiteral("startupFailureFile"));
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->isVisible());
        EXPECT_EQ(file->text(), path);
        // The path is selectable, so the person can copy the file's location out of the message.
        EXPECT_TRUE(file->textInteractionFlags() & Qt::TextSelectableByMouse);
        auto *advice = view.findChild<QLabel *>(QStringLiteral("startupFailureAdvice"));
        ASSERT_NE(advice, nullptr);
        EXPECT_TRUE(advice->text().contains(QStringLiteral("Nothing in the file was changed")));
        auto *quit = view.findChild<QPushButton *>(QStringLiteral("startupFailureQuit"));
        ASSERT_NE(quit, nullptr);
        // Only one case saves a screenshot, so the picture is not overwritten by each case in
        // turn.
        if (std::string_view(c.name) == "damaged database")
            view.grab().save(screenshotPath(QStringLiteral("startup-failure.png")));

        // The message stays until the person quits.
        EXPECT_TRUE(view.isVisible());
        quit->click();
        EXPECT_FALSE(view.isVisible());
    }
}

} // namespace
