/*
 * Exercises the process-wide Localisation singleton: how the start language is chosen from a saved
 * code, the device locale or English, and how setLanguage switches texts, writes the choice to the
 * store and emits languageChanged. It also checks how a missing key falls back, and that Qt's own
 * widget texts follow the chosen language. Each test starts the singleton through runAppTask with
 * a MemoryLanguageStore that it may keep a raw pointer to. The singleton keeps that store between
 * calls, so TearDown starts it again with a store holding "en" before the next test runs. One test
 * points Assets at a temporary folder and must reset the root afterwards.
 */
#include "apptestsupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <localisation/assets.h>
#include <localisation/languagestore.h>
#include <localisation/localisation.h>
#include <localisation/localisationsettings.h>

namespace {

class LocalisationTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureAppTestApplication(); }
    // The singleton outlives each test, so without this the next test would begin in whatever
    // language the last one set, holding a store that test had owned.
    void TearDown() override
    {
        ensureAppTestApplication();
        runAppTask(Localisation::instance().initialise(
            std::make_unique<MemoryLanguageStore>(QStringLiteral("en"))));
    }
};

TEST_F(LocalisationTest, StartLanguageIsTheSavedOneElseTheDevicesElseEnglish)
{
    // A saved code of std::nullopt stands for a store with nothing saved; device is the locale
    // reported by the system.
    struct Case
    {
        std::optional<QString> saved;
        QLocale device;
        QString expected;
    };
    // A region is ignored, so Austria gives "de" and Taiwan "zh", while Brazil gives "en" because
    // "pt" is not supported. A saved code wins only when it is supported; otherwise the device
    // language is tried, so "pt" with Mexico gives "es". An empty saved code is treated like an
    // unsupported one, and Italian is not supported either, so it ends in "en".
    const Case cases[] = {
        {QStringLiteral("de"), QLocale(QLocale::French, QLocale::France), QStringLiteral("de")},
        {std::nullopt, QLocale(QLocale::French, QLocale::France), QStringLiteral("fr")},
        {std::nullopt, QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("en")},
        {std::nullopt, QLocale(QLocale::German, QLocale::Austria), QStringLiteral("de")},
        {std::nullopt, QLocale(QLocale::Chinese, QLocale::Taiwan), QStringLiteral("zh")},
        {std::nullopt, QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("ko")},
        {QStringLiteral("ja"), QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("ja")},
        // A saved code that is none of the seven (a damaged setting) is not used.
        {QStringLiteral("pt"), QLocale(QLocale::Spanish, QLocale::Mexico), QStringLiteral("es")},
        {QStringLiteral(""), QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("en")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LocalisationSettings::startLanguage(c.saved, c.device), c.expected)
            << c.saved.value_or(QStringLiteral("<none>")).toStdString() << " / "
            << c.device.name().toStdString();
    }
}

TEST_F(LocalisationTest, SavedGermanStartsInGermanAndAChangeIsSavedAndAnnounced)
{
    auto store = std::make_unique<MemoryLanguageStore>(QStringLiteral("de"));
    // The pointer is taken before ownership moves into the singleton, so that what setLanguage
    // saves can be read back; it stays valid until TearDown replaces the store.
    MemoryLanguageStore *saved = store.get();
    Localisation &localisation = Localisation::instance();
    // A French device is passed so that the saved "de" is seen to win over it.
    runAppTask(localisation.initialise(std::move(store), QLocale(QLocale::French)));
    EXPECT_EQ(localisation.currentLanguage(), QStringLiteral("de"));
    EXPECT_EQ(translate(QStringLiteral("cancel")), QStringLiteral("Abbrechen"));

    // The spy is attached after initialise, so it counts only the emissions from the setLanguage
    // calls below.
    QSignalSpy changed(&localisation, &Localisation::languageChanged);
    localisation.setLanguage(QStringLiteral("ja"));
    EXPECT_EQ(translate(QStringLiteral("cancel")), QStringLiteral("キャンセル"));
    EXPECT_EQ(saved->load(), QStringLiteral("ja"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("ja"));

    // An unsupported code falls back to English, which is what the next start sees.
    localisation.setLanguage(QStringLiteral("pt"));
    // The saved value is the resolved "en", not the requested "pt", so the next start needs no
    // fallback.
    EXPECT_EQ(localisation.currentLanguage(), QStringLiteral("en"));
    EXPECT_EQ(saved->load(), QStringLiteral("en"));
}

TEST_F(LocalisationTest, NoSavedLanguageUsesTheDeviceLanguage)
{
    Localisation &localisation = Localisation::instance();
    // A store built without a code reports nothing saved, so the French part of the Canadian
    // locale decides.
    runAppTask(localisation.initialise(std::make_unique<MemoryLanguageStore>(),
                                       QLocale(QLocale::French, QLocale::Canada)));
    EXPECT_EQ(localisation.currentLanguage(), QStringLiteral("fr"));
    EXPECT_EQ(translate(QStringLiteral("confirm")), QStringLiteral("Confirmer"));
}

TEST_F(LocalisationTest, MissingKeysFallBackToEnglishThenToTheKey)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir().mkpath(folder.filePath(QStringLiteral("assets/language")));
    // ASSERT_TRUE inside this void lambda returns only from the lambda, so a failed open skips the
    // write but not the rest of the test.
    const auto write = [&](const QString &code, const QByteArray &json) {
        QFile file(folder.filePath(QStringLiteral("assets/language/%1.json").arg(code)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    };
    // English holds all three keys; German lacks "farewell" and has an empty "blank"; French is
    // not valid JSON.
    write(QStringLiteral("en"), R"({"greeting": "Hello", "farewell": "Goodbye", "blank": "B"})");
    write(QStringLiteral("de"), R"({"greeting": "Hallo", "blank": ""})");
    write(QStringLiteral("fr"), "{ not json");
    // Asset lookups now resolve against the temporary folder until the root is reset to empty at
    // the end.
    Assets::setRoot(folder.path());

    Localisation &localisation = Localisation::instance();
    runAppTask(
        localisation.initialise(std::make_unique<MemoryLanguageStore>(QStringLiteral("de"))));
    // Lookup goes to the current language, then English, then the key itself. An empty German text
    // counts as missing, which is why "blank" shows the English "B".
    EXPECT_EQ(translate(QStringLiteral("greeting")), QStringLiteral("Hallo"));
    EXPECT_EQ(translate(QStringLiteral("farewell")), QStringLiteral("Goodbye"));
    EXPECT_EQ(translate(QStringLiteral("blank")), QStringLiteral("B"));
    EXPECT_EQ(translate(QStringLiteral("nowhere")), QStringLiteral("nowhere"));

    // A damaged file leaves the language with the English texts.
    localisation.setLanguage(QStringLiteral("fr"));
    // The unreadable French file leaves French with no texts of its own, so every key resolves
    // through English.
    EXPECT_EQ(translate(QStringLiteral("greeting")), QStringLiteral("Hello"));
    Assets::setRoot({});
}

TEST_F(LocalisationTest, AssetNamesCannotLeaveTheAssetFolder)
{
    // Names that climb out with "..", even after a leading "assets/", and absolute paths all give
    // an empty path. A plain relative name gives a path ending in that same relative name.
    EXPECT_TRUE(Assets::path(QStringLiteral("../secret")).isEmpty());
    EXPECT_TRUE(Assets::path(QStringLiteral("assets/../../x")).isEmpty());
    EXPECT_TRUE(Assets::path(QStringLiteral("/etc/passwd")).isEmpty());
    EXPECT_TRUE(Assets::path(QStringLiteral("assets/json/version.json"))
                    .endsWith(QStringLiteral("/assets/json/version.json")));
}

TEST_F(LocalisationTest, TheToolkitsOwnTextsFollowTheChosenLanguage)
{
    Localisation &localisation = Localisation::instance();
    // The device is English and the saved code is German, so the first reading must be German.
    runAppTask(localisation.initialise(std::make_unique<MemoryLanguageStore>(QStringLiteral("de")),
                                       QLocale(QLocale::English)));
    // A new button box is built on each call so the Cancel text is fetched afresh from Qt's
    // translator after each language change.
    const auto cancel = [] {
        QDialogButtonBox buttons(QDialogButtonBox::Cancel);
        return buttons.button(QDialogButtonBox::Cancel)->text();
    };
    EXPECT_EQ(cancel(), QStringLiteral("Abbrechen"));
    localisation.setLanguage(QStringLiteral("ja"));
    EXPECT_EQ(cancel(), QStringLiteral("キャンセル"));
    localisation.setLanguage(QStringLiteral("en"));
    EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
}

} // namespace
