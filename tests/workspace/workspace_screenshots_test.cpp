/*
 * Drives the real sign-in, sign-up, guest, workspace, account, summary and comparison screens
 * through the app's StackNavigator inside a LocalisationScope, saving a PNG after each step. SetUp
 * creates an account with a verified email and fills the store with three cases, versions, version
 * users and documents. Each tour then signs in through the login screen with that account's email
 * and password. The file-name prefix carries the language and window size, so the four tours never
 * overwrite each other's pictures. The language is set globally per tour, and TearDown puts it
 * back to English.
 */
#include "workspace_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <accounts/accountscreen.h>
#include <accounts/createguestscreen.h>
#include <accounts/licensedialog.h>
#include <accounts/loginscreen.h>
#include <accounts/signupscreen.h>
#include <client/auth/auth.h>
#include <compare_files/screens/comparisonscreenframe.h>
#include <compare_files/screens/comparisonscreens.h>
#include <dialogs/dialogsession.h>
#include <dialogs/shareddialogs.h>
#include <dialogs/shortmessage.h>
#include <localisation/localisation.h>
#include <samplerecords.h>
#include <shell/localisationscope.h>
#include <shell/myapp.h>
#include <tuple>
#include <widgets/formtextfield.h>
#include <widgets/stacknavigator.h>
#include <workspace/caselist/caselistmodel.h>
#include <workspace/caselist/casepane.h>
#include <workspace/panes/documentpane.h>
#include <workspace/panes/panerowwidget.h>
#include <workspace/panes/paneview.h>
#include <workspace/panes/recipientpane.h>
#include <workspace/panes/versionpane.h>
#include <workspace/panes/versionpanemodel.h>
#include <workspace/summary/summaryscreen.h>
#include <workspace/workscreen.h>
#include <workspace/workspaceheader.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using qv::test::SampleRecords;

/// Writes a picture of every screen, in English and in Japanese, at the start size and
/// maximised, into the folder named by QUORVEL_SCREENSHOT_DIR, for a person to look at;
/// without the variable nothing is written.
class ScreenshotTour : public WorkspaceTest
{
protected:
    // GTEST_SKIP returns from SetUp before WorkspaceTest::SetUp runs, so nothing is created and no
    // folder is made when the variable is missing.
    void SetUp() override
    {
        m_folder = qEnvironmentVariable("QUORVEL_SCREENSHOT_DIR");
        if (m_folder.isEmpty())
            GTEST_SKIP() << "QUORVEL_SCREENSHOT_DIR not set";
        WorkspaceTest::SetUp();
        QDir().mkpath(m_folder);
        m_dialogs.reset(); // the real dialogs
        WorkScreen::install();
        const QString email = u"ann@example.test"_s;
        // These credentials are the ones typed into the login screen in tour; the account exists
        // in auth but is not signed in until then.
        const auto account =
            await(qv::client::Auth::instance().createUserWithoutSignIn(email, u"secret1"_s));
        ASSERT_TRUE(m_env->markEmailVerified(email));
        m_uid = account.uid;
        // Must follow the account creation, because the records refer to the uid it returned.
        fillWorkspace(email);
    }

    void TearDown() override
    {
        // gtest still calls TearDown after a skip in SetUp; returning here keeps the base TearDown
        // from undoing a SetUp that never ran.
        if (m_folder.isEmpty())
            return;
        // Each tour sets the global language, and the last tour leaves Japanese behind, which
        // would otherwise leak into later tests.
        Localisation::instance().setLanguage(u"en"_s);
        WorkspaceTest::TearDown();
    }

    /// Ann's record in language: the workspace takes the language of the signed-in user.
    void putAnn(const QString &language)
    {
        // The lambda edits the record before it is stored; only the fields set here differ from
        // putUser's own defaults.
        putUser(m_uid, u"Ann"_s, u"Arm"_s, [&](QVUser &user) {
            user.email = m_email;
            user.company = u"Arm & Partners"_s;
            user.language = language;
        });
    }

    // Only c1 gets versions (v1, v2, v3 at at(-60), at(-10), at(0)) and only v2 gets documents.
    // The tour depends on this when it waits for three version rows and four document rows.
    void fillWorkspace(const QString &email)
    {
        m_email = email;
        putAnn(u"en"_s);
        // Puts Ann's email on the free list. The start-up tests show that a user listed there gets
        // no payment warning, so no such dialog covers the pictures.
        putRaw(u"freeusers/f"_s, {{u"email"_s, email}});
        putUser(u"bob"_s, u"Bob"_s, u"Bay"_s);
        putCase(u"c1"_s, u"Supply contract"_s, {m_uid, u"bob"_s}, 30);
        // A case locked by Bob, so the list shows a locked row.
        putCase(u"c2"_s, u"Board minutes March"_s, {u"bob"_s, m_uid}, 20, [](QVCase &c) {
            c.locked = true;
            c.lockOwner = u"Bob Bay"_s;
        });
        putCase(u"c3"_s, u"Office lease renewal with a rather long name that gets cut"_s, {m_uid},
                10);
        SampleRecords::write(*m_store, SampleRecords::authoredVersion(
                                           u"v1"_s, u"c1"_s, at(-60), false, {m_uid, u"bob"_s},
                                           u"Ann Arm"_s, u"First figures"_s));
        SampleRecords::write(*m_store,
                             SampleRecords::authoredVersion(u"v2"_s, u"c1"_s, at(-10), false,
                                                            {u"bob"_s, m_uid}, u"Bob Bay"_s));
        SampleRecords::write(*m_store,
                             SampleRecords::authoredVersion(u"v3"_s, u"c1"_s, at(0), true,
                                                            {m_uid, u"bob"_s}, u"Ann Arm"_s));
        // Each tuple is (id, version, user, sender, read); r2 is the one unread entry, Ann's copy
        // of Bob's v2.
        for (const auto &[id, version, user, sender, read] :
             {std::tuple{u"r1"_s, u"v2"_s, u"bob"_s, true, true},
              std::tuple{u"r2"_s, u"v2"_s, m_uid, false, false},
              std::tuple{u"r3"_s, u"v1"_s, m_uid, true, true},
              std::tuple{u"r4"_s, u"v1"_s, u"bob"_s, false, true}})
            SampleRecords::write(*m_store, SampleRecords::versionUser(id, u"c1"_s, version, user, 1,
                                                                      at(-5), read, sender));
        // Four documents with statuses 1 to 4 and different extensions, so each status and file
        // type appears as its own row.
        const struct
        {
            const char *id;
            qint64 status;
            const char *name;
            const char *extension;
        } documents[] = {{"d1", 1, "offer", "pdf"},
                         {"d2", 2, "price list", "xlsx"},
                         {"d3", 3, "old terms", "docx"},
                         {"d4", 4, "contacts", "csv"}};
        for (const auto &d : documents)
            SampleRecords::write(
                *m_store, SampleRecords::document(QLatin1String(d.id), u"c1"_s, u"v2"_s, d.status,
                                                  QLatin1String(d.name), QLatin1String(d.extension),
                                                  48'213, at(-50), at(-10)));
    }

    // Waits 150 first so the last input is drawn. A failed save is only an EXPECT, so the tour
    // goes on and the report names the path.
    void shoot(QWidget *window, const QString &name)
    {
        settle(150);
        const QString path = m_prefix + name + u".png"_s;
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    }

    void tour(const QString &language, const QSize &size);

    QString m_folder;
    QString m_prefix;
    QString m_uid;
    QString m_email;
};

// Builds a fresh top-level window for each call. When window goes out of scope at the end, the
// window and everything parented to it are destroyed, so tours share no widgets.
void ScreenshotTour::tour(const QString &language, const QSize &size)
{
    // Failures inside one of the four tours then show which language and width they came from.
    SCOPED_TRACE(language.toStdString() + " " + std::to_string(size.width()));
    Localisation::instance().setLanguage(language);
    // For example, a folder "/shots" with "ja" and 1152x648 gives "/shots/ja-1152x648-", and the
    // first picture is "/shots/ja-1152x648-signin.png".
    m_prefix = m_folder + u"/%1-%2x%3-"_s.arg(language).arg(size.width()).arg(size.height());
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *root = new LocalisationScope(&window);
    layout->addWidget(root);
    window.resize(size);
    window.show();
    // The window is made active so the QTest key clicks below go to its focused widgets.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    auto *navigator = root->app()->findChild<StackNavigator *>();
    ASSERT_NE(navigator, nullptr);

    auto *login = qobject_cast<LoginScreen *>(navigator->current());
    ASSERT_NE(login, nullptr);
    shoot(&window, u"signin"_s);
    // Return with both fields empty, so the form shows its validation errors.
    QTest::keyClick(login->emailField()->edit(), Qt::Key_Return);
    shoot(&window, u"signin-errors"_s);

    navigator->push(std::make_unique<SignUpScreen>(*navigator, QList<Product>{}));
    shoot(&window, u"signup"_s);
    // Thirty repeats make the terms longer than the dialog, so the picture shows it scrolling. Any
    // dialog still open is rejected before the sign-up screen is popped.
    auto licence = LicenseDialog::ask(navigator->current(), u"Terms of use.\n\n"_s.repeated(30));
    shoot(&window, u"licence"_s);
    if (LicenseDialog::openDialog())
        LicenseDialog::openDialog()->reject();
    settle(50);
    // Pops sign-up, so the login screen is current again.
    navigator->pop(navigator->current());

    navigator->push(std::make_unique<CreateGuestScreen>(*navigator, u"guest@example.test"_s));
    shoot(&window, u"guest"_s);
    // Clicking create here raises a failure dialog; the spin waits for it before the picture is
    // taken.
    navigator->current()->findChild<QPushButton *>(u"createButton"_s)->click();
    ASSERT_TRUE(spinUntil([] { return !DialogSession::openDialogs().isEmpty(); }));
    shoot(&window, u"guest-errors"_s);
    // The "Failed" dialog holds the keyboard until it is closed, as a person would close it.
    QTest::keyClick(DialogSession::openDialogs().constLast(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([] { return DialogSession::openDialogs().isEmpty(); }));
    navigator->pop(navigator->current());

    // Ann's stored language is rewritten before sign-in, so the workspace opens in this tour's
    // language.
    putAnn(language);
    QTest::keyClicks(login->emailField()->edit(), u"ann@example.test"_s);
    // Focus is moved explicitly, so the password keystrokes and Return land in the password edit.
    login->passwordField()->edit()->setFocus();
    QTest::keyClicks(login->passwordField()->edit(), u"secret1"_s);
    QTest::keyClick(login->passwordField()->edit(), Qt::Key_Return);
    WorkScreen *work = nullptr;
    // The lambda assigns work as a side effect, so work is non-null once the spin succeeds.
    ASSERT_TRUE(
        spinUntil([&] { return (work = qobject_cast<WorkScreen *>(navigator->current())); }));
    // Three cases and a visible new-case button mean the list and header have loaded.
    ASSERT_TRUE(spinUntil([&] { return work->casePane()->model().cases().size() == 3; }));
    ASSERT_TRUE(spinUntil([&] { return work->header()->newCaseButton()->isVisible(); }));
    shoot(&window, u"workspace"_s);
    // Row 0 has to be c1, the only case with versions; otherwise the wait for three version rows
    // below times out.
    work->casePane()->model().tap(0);
    auto *versions = work->findChild<VersionPane *>();
    ASSERT_TRUE(spinUntil([&] { return versions->view()->rowCount() == 3; }));
    // The sent version of the other participant: its documents and recipients.
    versions->view()->row(1)->tap();
    auto *documents = work->findChild<DocumentPane *>();
    // All four documents belong to v2, so reaching four rows confirms that row 1 is v2.
    ASSERT_TRUE(spinUntil([&] { return documents->view()->rowCount() == 4; }));
    settle(300);
    shoot(&window, u"workspace-selected"_s);

    ShortMessage::show(work, translate(u"documentExported"_s));
    shoot(&window, u"short-message"_s);
    // Dismissed straight away so the message does not appear in the later pictures.
    ShortMessage::current(&window)->dismiss();

    // The menu is never shown. adjustSize gives it its preferred size, and it is grabbed on its
    // own instead of inside the window.
    const auto menu = work->casePane()->buildMenu(0);
    menu->adjustSize();
    EXPECT_TRUE(menu->grab().save(m_prefix + u"case-menu.png"_s));

    SharedDialogs::confirmationDialog(work, translate(u"deleteCaseConfirm"_s));
    shoot(&window, u"dialog-confirmation"_s);
    // Escape closes each dialog before the next one opens, so only one dialog is in each picture.
    QTest::keyClick(DialogSession::openDialogs().constLast(), Qt::Key_Escape);
    SharedDialogs::inputDialog(work, translate(u"newCase"_s), translate(u"theName"_s), {});
    shoot(&window, u"dialog-input"_s);
    QTest::keyClick(DialogSession::openDialogs().constLast(), Qt::Key_Escape);
    settle(50);

    // The screen gets its own copy of the user record in a shared pointer. The spin waits until
    // its pages stack has moved to index 1.
    navigator->push(std::make_unique<AccountScreen>(
        *navigator, std::make_shared<QVUser>(work->state().userRecord),
        work->state().appDirectory));
    auto *account = qobject_cast<AccountScreen *>(navigator->current());
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(spinUntil([&] { return account->pages()->currentIndex() == 1; }));
    shoot(&window, u"account"_s);
    navigator->pop(navigator->current());

    navigator->push(std::make_unique<SummaryScreen>(work->state().currentCase, m_uid,
                                                    work->state().appDirectory));
    auto *summary = qobject_cast<SummaryScreen *>(navigator->current());
    ASSERT_NE(summary, nullptr);
    // The picture needs both the PDF view as the body and a loaded document. Checking only one of
    // them could grab an empty viewer.
    ASSERT_TRUE(spinUntil([&] {
        return summary->currentBody() == static_cast<QWidget *>(summary->pdfView()) &&
               summary->pdfDocument()->status() == QPdfDocument::Status::Ready;
    }));
    settle(500); // the viewer draws its pages in the background; only the picture waits
    shoot(&window, u"summary"_s);
    navigator->pop(navigator->current());

    // The temporary folder and its files are removed when tour returns. Each QFile closes when the
    // lambda ends, so the content is written before the comparison reads it.
    QTemporaryDir files;
    const auto write = [&](const QString &name, const QByteArray &content) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    DocComparisonInfo info;
    // Version pane row 2 is the older side and row 1 the newer.
    info.oldVersion = versions->model().rows().at(2).version;
    info.newVersion = versions->model().rows().at(1).version;
    info.oldVersionDocument.name = info.newVersionDocument.name = u"terms"_s;
    info.oldVersionDocument.extension = info.newVersionDocument.extension = u"txt"_s;
    // The texts differ in one figure and one added line, so the comparison shows both a change and
    // an insertion.
    info.oldFile = write(u"old.txt"_s, "The buyer pays within 30 days.\nDelivery is free.\n");
    info.newFile = write(u"new.txt"_s, "The buyer pays within 14 days.\nDelivery is free.\n"
                                       "Returns within a week.\n");
    // create returns a raw widget, which the navigator takes over through the unique_ptr.
    navigator->push(
        std::unique_ptr<QWidget>(ComparisonScreens::create(ComparisonScreenKind::Txt, info)));
    auto *comparison = qobject_cast<ComparisonScreenFrame *>(navigator->current());
    ASSERT_NE(comparison, nullptr);
    ASSERT_TRUE(
        spinUntil([&] { return comparison->body() == ComparisonScreenFrame::Body::Comparison; }));
    shoot(&window, u"compare-text"_s);
    navigator->pop(navigator->current());
    settle(50);
}

// Four tours of 15 pictures each: two languages times two window sizes.
TEST_F(ScreenshotTour, EveryScreenInEnglishAndJapaneseAtTheStartSizeAndMaximised)
{
    for (const QString &language : {u"en"_s, u"ja"_s})
        for (const QSize &size : {QSize(1152, 648), QSize(1600, 1000)})
            tour(language, size);
}

} // namespace
