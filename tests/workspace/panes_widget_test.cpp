// The three panes as widgets, offscreen: what a person sees, right-clicks and taps.
#include "panes_fixture.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <localisation/localisation.h>
#include <workspace/documentactions/servicedocumentactions.h>
#include <workspace/panes/documentpane.h>
#include <workspace/panes/documentpanemodel.h>
#include <workspace/panes/panerowwidget.h>
#include <workspace/panes/paneview.h>
#include <workspace/panes/recipientpane.h>
#include <workspace/panes/recipientpanemodel.h>
#include <workspace/panes/versionpane.h>
#include <workspace/panes/versionpanemodel.h>

namespace {

// Fixture for all three tests: it seeds one case with a sent version v1 and a draft v2, places the
// three panes in one offscreen window, and selects the case. It then waits until the version pane
// has both rows, so every test starts with row 0 as the draft v2 and row 1 as the sent v1.
class PanesWidgetTest : public PanesTest
{
protected:
    void SetUp() override
    {
        PanesTest::SetUp();
        putUser(QStringLiteral("cyd"), QStringLiteral("Cyd"), QStringLiteral("Third"));
        putUser(QStringLiteral("dan"), QStringLiteral("Dan"), QStringLiteral("Fourth"));
        m_case = putCase(QStringLiteral("case1"),
                         {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cyd")},
                         QStringLiteral("v1"));
        // The false flag makes v1 the sent version, as opposed to v2's true. Its note text is the
        // one the first test expects back as the note label's tooltip.
        m_sent = putVersion(QStringLiteral("v1"), QStringLiteral("case1"), false,
                            {QStringLiteral("ann"), QStringLiteral("bob"), QStringLiteral("cyd")},
                            10, QStringLiteral("Ann Author"),
                            QStringLiteral("Signed copy attached, see page 2."));
        // The tests read these entries only through the panes: the sent row's receipt tooltip
        // expects exactly one unread recipient, and the recipient pane expects three rows.
        putVersionUser(QStringLiteral("s1"), QStringLiteral("v1"), QStringLiteral("ann"), 1, true,
                       true, 10);
        putVersionUser(QStringLiteral("r1"), QStringLiteral("v1"), QStringLiteral("bob"), 1, true,
                       false, 25);
        putVersionUser(QStringLiteral("r2"), QStringLiteral("v1"), QStringLiteral("cyd"), 1, false,
                       false, 11);
        putVersionUser(QStringLiteral("r3"), QStringLiteral("v1"), QStringLiteral("dan"), 3, false,
                       false, 12);
        // 254000 bytes is what the lease row shows as "248.0 KB" (254000 / 1024 = 248.05, one
        // decimal). The document pane is expected to list five rows for v1, one per putDocument
        // here.
        putDocument(QStringLiteral("d1"), QStringLiteral("v1"), 1, QStringLiteral("lease"),
                    QStringLiteral("pdf"), 254000);
        putDocument(QStringLiteral("d2"), QStringLiteral("v1"), 2, QStringLiteral("rent"),
                    QStringLiteral("xlsx"), 18000);
        putDocument(QStringLiteral("d3"), QStringLiteral("v1"), 3, QStringLiteral("old terms"),
                    QStringLiteral("txt"), 900);
        putDocument(QStringLiteral("d4"), QStringLiteral("v1"), 4, QStringLiteral("photos"),
                    QStringLiteral("zip"), 3000000);
        // Shares order 1 with the lease and has "-" as its extension.
        putDocument(QStringLiteral("d5"), QStringLiteral("v1"), 1, QStringLiteral("README"),
                    QStringLiteral("-"), 120);
        // The draft, with ann as its only recipient.
        m_draft = putVersion(QStringLiteral("v2"), QStringLiteral("case1"), true,
                             {QStringLiteral("ann")}, 40);
        putVersionUser(QStringLiteral("s2"), QStringLiteral("v2"), QStringLiteral("ann"), 4, true,
                       true, 40);

        // The window owns both layouts and all three panes, so resetting it in TearDown deletes
        // every widget.
        m_window = std::make_unique<QWidget>();
        m_window->resize(1200, 640);
        auto *column = new QVBoxLayout(m_window.get());
        auto *upper = new QHBoxLayout;
        auto *lower = new QHBoxLayout;
        column->addLayout(upper, 1);
        column->addLayout(lower, 1);
        // The stretch takes the left half of the upper row, leaving the version pane the right
        // half above the two lower panes.
        upper->addStretch(1);
        m_versions = new VersionPane(*m_state);
        upper->addWidget(m_versions, 1);
        // The shared RecordingLauncher lets a test check afterwards whether any document was
        // opened.
        m_documents =
            new DocumentPane(*m_state, std::make_shared<ServiceDocumentActions>(), m_launcher);
        lower->addWidget(m_documents, 1);
        m_recipients = new RecipientPane(*m_state);
        lower->addWidget(m_recipients, 1);
        m_window->show();

        // Sets the current case before selecting it. The ASSERT stops the test in SetUp if the
        // version rows never reach two.
        m_state->currentCase = m_case;
        selectCase(*m_state, m_case);
        ASSERT_TRUE(spinUntil([&] { return m_versions->view()->rowCount() == 2; }));
    }

    void TearDown() override
    {
        // The panes were built on *m_state, so they are destroyed before the base fixture's own
        // teardown runs.
        m_window.reset();
        PanesTest::TearDown();
    }

    // Looks up a descendant by object name. A null row gives null instead of a crash, so a missing
    // row fails the following expectation cleanly.
    template<typename T>
    static T *child(QWidget *row, const char *name)
    {
        return row ? row->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    // Pending events are settled first so layout and painting are done before the widget is
    // grabbed into a PNG at screenshotPath(name).
    void save(QWidget *widget, const QString &name)
    {
        settleEvents();
        EXPECT_TRUE(widget->grab().save(screenshotPath(name)));
    }

    QVCase m_case;
    QVVersion m_sent;
    QVVersion m_draft;
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    std::unique_ptr<QWidget> m_window;
    VersionPane *m_versions = nullptr;
    DocumentPane *m_documents = nullptr;
    RecipientPane *m_recipients = nullptr;
};

} // namespace

// Only the draft row carries a send button; only the sent row carries the receipt and note labels.
TEST_F(PanesWidgetTest, VersionRowsShowTheirStateAndTheDraftsSendControl)
{
    QWidget *draftRow = m_versions->view()->row(0);
    QWidget *sentRow = m_versions->view()->row(1);
    auto *send = child<QToolButton>(draftRow, "sendVersion");
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->toolTip(), translate(QStringLiteral("sendVersion")));
    EXPECT_EQ(child<QToolButton>(sentRow, "sendVersion"), nullptr);
    auto *receipt = child<QLabel>(sentRow, "receipt");
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->toolTip(), translate(QStringLiteral("oneUnreadReceipiant")));
    auto *note = child<QLabel>(sentRow, "note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->toolTip(), QStringLiteral("Signed copy attached, see page 2."));
    EXPECT_EQ(child<QLabel>(draftRow, "receipt"), nullptr);
    save(m_versions, QStringLiteral("panes_versions.png"));

    // While a send runs the control is an activity indicator.
    m_state->setUpLoadingState(QStringLiteral("v2"), true);
    // Rows can be rebuilt after a state change, so both the row count and the new progress bar are
    // polled together. Once it appears, the send button is expected to be gone from the same row.
    ASSERT_TRUE(spinUntil([&] {
        return m_versions->view()->rowCount() == 2 &&
               child<QProgressBar>(m_versions->view()->row(0), "sendBusy");
    }));
    EXPECT_EQ(child<QToolButton>(m_versions->view()->row(0), "sendVersion"), nullptr);
}

// The right-button press alone must select v1 at index 1. The release must open the row's context
// menu without adding to the state's rebuild count.
TEST_F(PanesWidgetTest, RightClickSelectsTheRowAndOpensItsMenu)
{
    QWidget *sentRow = m_versions->view()->row(1);
    const quint64 rebuilds = m_state->rebuildCount();
    QTest::mousePress(sentRow, Qt::RightButton, {}, QPoint(20, 5));
    EXPECT_EQ(m_state->selection.selectedVersionId, QStringLiteral("v1"));
    EXPECT_EQ(m_state->selection.selectedVersionIndex, 1);
    QTest::mouseRelease(sentRow, Qt::RightButton, {}, QPoint(20, 5));
    settleEvents();
    EXPECT_EQ(m_state->rebuildCount(), rebuilds);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    const QList<QAction *> actions = menu->actions();
    // Five entries, with a separator at index 3. The first, addDocument, is disabled because v1 is
    // not a draft.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), translate(QStringLiteral("addDocument")));
    EXPECT_FALSE(actions[0]->isEnabled()) << "the items are for drafts";
    EXPECT_TRUE(actions[3]->isSeparator());
    save(menu, QStringLiteral("panes_version_menu.png"));
    menu->close();
}

// Clicking v1 fills the lower panes: five document rows and three recipient rows.
TEST_F(PanesWidgetTest, TappingAVersionFillsTheLowerPanes)
{
    QTest::mouseClick(m_versions->view()->row(1), Qt::LeftButton, {}, QPoint(40, 5));
    ASSERT_TRUE(spinUntil([&] {
        return m_documents->view()->rowCount() == 5 && m_recipients->view()->rowCount() == 3;
    }));
    EXPECT_EQ(m_state->selection.selectedVersionId, QStringLiteral("v1"));

    auto *icon = child<QLabel>(m_documents->view()->row(0), "fileIcon");
    ASSERT_NE(icon, nullptr);
    // The icon tooltip joins the change status and the size on two lines, using the 248.0 KB
    // worked out from 254000 bytes.
    EXPECT_EQ(icon->toolTip(), translate(QStringLiteral("statusAdded")) + QStringLiteral("\n") +
                                   translate(QStringLiteral("labelSize")) +
                                   QStringLiteral(": 248.0 KB"));

    QStringList readStates;
    for (int index = 0; index < m_recipients->view()->rowCount(); ++index)
        readStates.append(child<QLabel>(m_recipients->view()->row(index), "readState")->toolTip());
    // One tooltip per recipient row, in row order: two unread and then one read.
    EXPECT_EQ(readStates, (QStringList{translate(QStringLiteral("notRead")),
                                       translate(QStringLiteral("notRead")),
                                       translate(QStringLiteral("read"))}));

    // A document being opened shows an activity indicator and does not react to taps.
    m_state->setDownLoadingState(QStringLiteral("d2"), true);
    // d2 is expected at row 1. While its download flag is set, that row shows an openBusy bar, and
    // a click on it must not reach the launcher.
    ASSERT_TRUE(spinUntil([&] {
        return m_documents->view()->rowCount() == 5 &&
               child<QProgressBar>(m_documents->view()->row(1), "openBusy");
    }));
    QTest::mouseClick(m_documents->view()->row(1), Qt::LeftButton, {}, QPoint(60, 5));
    settleEvents();
    EXPECT_TRUE(m_launcher->opened.isEmpty());

    // Clearing the flag must remove the indicator before the screenshots are taken.
    m_state->setDownLoadingState(QStringLiteral("d2"), false);
    ASSERT_TRUE(spinUntil([&] {
        return m_documents->view()->rowCount() == 5 &&
               !child<QProgressBar>(m_documents->view()->row(1), "openBusy");
    }));
    save(m_window.get(), QStringLiteral("panes_workspace.png"));
    save(m_documents, QStringLiteral("panes_documents.png"));
    save(m_recipients, QStringLiteral("panes_recipients.png"));
}
