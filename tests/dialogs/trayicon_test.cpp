/*
 * Checks which asset SharedDialogs::setTrayIcon passes to the installed TrayIconService, given the
 * unread flag and the brightness reported by PlatformBrightness. RecordingTray stores each asset
 * name it receives. The fixture installs it before each test and, afterwards, removes it and
 * clears the brightness source. With unread messages the icon is teal; otherwise it is white on a
 * dark platform and grey on a light one.
 */
#include "apptestsupport.h"

#include <QWidget>
#include <dialogs/platformbrightness.h>
#include <dialogs/shareddialogs.h>
#include <dialogs/trayiconservice.h>
#include <gtest/gtest.h>

namespace {

// Records every asset name in call order, so a test can check both which icon was chosen and how
// many calls there were.
class RecordingTray : public TrayIconService
{
public:
    void setIcon(const QString &assetName) override { icons.append(assetName); }
    QStringList icons;
};

class TrayIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureAppTestApplication();
        SharedDialogs::setTrayIconService(&tray);
    }
    void TearDown() override
    {
        SharedDialogs::setTrayIconService(nullptr);
        // The brightness lambdas capture test locals by reference, so the source is cleared before
        // those locals go away.
        PlatformBrightness::setSource({});
    }
    RecordingTray tray;
};

using Brightness = PlatformBrightness::Brightness;

TEST_F(TrayIconTest, IconFollowsTheUnreadFlagAndThePlatformBrightness)
{
    struct Case
    {
        bool hasUnread;
        Brightness brightness;
        QString icon;
    };
    const Case cases[] = {
        {true, Brightness::Dark, QStringLiteral("assets/images/tealTray.ico")},
        {true, Brightness::Light, QStringLiteral("assets/images/tealTray.ico")},
        {false, Brightness::Dark, QStringLiteral("assets/images/whiteTray.ico")},
        {false, Brightness::Light, QStringLiteral("assets/images/greyTray.ico")},
    };
    QWidget screen;
    for (const Case &c : cases) {
        // Captures the case by reference; the lambda is replaced on the next iteration, before c
        // changes.
        PlatformBrightness::setSource([&c](const QWidget *) { return c.brightness; });
        // Cleared per case so each call must produce exactly one icon.
        tray.icons.clear();
        SharedDialogs::setTrayIcon(c.hasUnread, &screen);
        EXPECT_EQ(tray.icons, QStringList{c.icon});
    }
}

// The source is consulted on every call: light then dark gives grey then white, not the same icon
// twice.
TEST_F(TrayIconTest, BrightnessIsReadAtEachCall)
{
    Brightness system = Brightness::Light;
    PlatformBrightness::setSource([&system](const QWidget *) { return system; });
    QWidget screen;
    SharedDialogs::setTrayIcon(false, &screen);
    system = Brightness::Dark;
    SharedDialogs::setTrayIcon(false, &screen);
    const QStringList expected{QStringLiteral("assets/images/greyTray.ico"),
                               QStringLiteral("assets/images/whiteTray.ico")};
    EXPECT_EQ(tray.icons, expected);
}

TEST_F(TrayIconTest, WithoutATrayServiceNothingHappens)
{
    // Removed in the test itself, so setTrayIcon runs with no service and the recorder must stay
    // empty.
    SharedDialogs::setTrayIconService(nullptr);
    QWidget screen;
    SharedDialogs::setTrayIcon(true, &screen);
    EXPECT_TRUE(tray.icons.isEmpty());
}

} // namespace
