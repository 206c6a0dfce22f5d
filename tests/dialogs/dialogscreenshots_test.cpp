/*
 * For each of English and Japanese, builds a DialogTestWindow in that language with a
 * LocalisationScope as its content, then opens the shared dialogs one at a time with translated
 * texts. After each dialog opens, shoot saves a grab of the whole window as
 * "<language>-<name>.png" and closes the dialog with Escape, so every picture shows exactly one
 * dialog.
 */
#include "dialogtestfixture.h"

#include <QDir>
#include <QLayout>
#include <QtTest/QTest>
#include <dialogs/shareddialogs.h>
#include <gtest/gtest.h>
#include <localisation/localisation.h>
#include <shell/localisationscope.h>
#include <shell/myapp.h>

namespace {

// Writes pictures of every dialog over the application root into the folder named by
// QUORVEL_SCREENSHOT_DIR, for a person to look at; without the variable nothing is written.
TEST(DialogScreenshotsTest, EachDialogInEnglishAndJapanese)
{
    const QString folder = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "QUORVEL_SCREENSHOT_DIR not set";
    // Creates the folder and any missing parents; a failed save is then reported per file by the
    // expectation in shoot.
    QDir().mkpath(folder);
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ja")}) {
        DialogTestWindow screen(language);
        auto *root = new LocalisationScope(screen.window());
        screen.window()->layout()->addWidget(root);
        // The fixture's own button is hidden so it does not appear in the pictures.
        screen.screenButton()->hide();
        settleEvents();
        // Events are settled before the grab so the dialog is laid out and painted in the picture.
        const auto shoot = [&](const QString &name) {
            settleEvents();
            const QString path = folder + QStringLiteral("/%1-%2.png").arg(language, name);
            EXPECT_TRUE(screen.window()->grab().save(path)) << path.toStdString();
            QTest::keyClick(DialogTestWindow::openDialog(), Qt::Key_Escape);
            settleEvents();
        };

        SharedDialogs::infoDialog(screen.window(), translate(QStringLiteral("success")),
                                  translate(QStringLiteral("accountUpdated")),
                                  DialogIcon::success());
        shoot(QStringLiteral("info-success"));
        SharedDialogs::infoDialog(screen.window(), translate(QStringLiteral("errorOperation")),
                                  translate(QStringLiteral("caseLocked")), DialogIcon::failure());
        shoot(QStringLiteral("info-failure"));
        SharedDialogs::confirmationDialog(screen.window(),
                                          translate(QStringLiteral("deleteCaseConfirm")));
        shoot(QStringLiteral("confirmation"));
        SharedDialogs::inputDialog(screen.window(), translate(QStringLiteral("renameCase")),
                                   translate(QStringLiteral("theName")),
                                   QStringLiteral("Quarterly accounts 2026"));
        shoot(QStringLiteral("input"));
        SharedDialogs::inputDialog(screen.window(), translate(QStringLiteral("newCase")),
                                   translate(QStringLiteral("theName")), QString());
        // The empty input is confirmed once so that its picture shows the field's error message.
        QTest::mouseClick(DialogTestWindow::button(DialogTestWindow::openDialog(), "confirmButton"),
                          Qt::LeftButton);
        shoot(QStringLiteral("input-empty"));
        SharedDialogs::inputVersionName(
            screen.window(),
            QStringLiteral("Second draft with the revised figures.\nPlease check page 4."));
        shoot(QStringLiteral("version-note"));
    }
}

} // namespace
