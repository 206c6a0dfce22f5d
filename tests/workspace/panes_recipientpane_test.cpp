// The recipient pane: the live list of a version's recipients and their removal in a draft.
#include "panes_fixture.h"

#include <db_schema/changestatus.h>
#include <localisation/localisation.h>
#include <workspace/panes/recipientpanemodel.h>
#include <workspace/panes/versionactions.h>

namespace {

// Sets up case1 with a sent version v1 and three receipts: Ann's own as sender, Bob's read receipt
// at minute 30, and Cyd's unread receipt at minute 5. Only Ann and Bob are known users.
class RecipientPaneTest : public PanesTest
{
protected:
    void SetUp() override
    {
        PanesTest::SetUp();
        m_case = putCase(QStringLiteral("case1"), {QStringLiteral("ann"), QStringLiteral("bob")},
                         QStringLiteral("v1"));
        m_sent = putVersion(QStringLiteral("v1"), QStringLiteral("case1"), false,
                            {QStringLiteral("ann"), QStringLiteral("bob")}, 10);
        putUser(QStringLiteral("cyd"), QStringLiteral("Cyd"), QStringLiteral("Third"));
        putVersionUser(QStringLiteral("s1"), QStringLiteral("v1"), QStringLiteral("ann"), 1, true,
                       true, 0);
        putVersionUser(QStringLiteral("r2"), QStringLiteral("v1"), QStringLiteral("bob"), 1, true,
                       false, 30);
        putVersionUser(QStringLiteral("r1"), QStringLiteral("v1"), QStringLiteral("cyd"), 1, false,
                       false, 5);
        m_state->currentCase = m_case;
        m_state->knownUsers = {m_ann, m_bob};
    }

    // Returns the receipt ids in the order the model shows its rows.
    QStringList rowIds(const RecipientPaneModel &model) const
    {
        QStringList ids;
        for (const RecipientRow &row : model.rows())
            ids.append(row.record.id);
        return ids;
    }

    QVCase m_case;
    QVVersion m_sent;
};

} // namespace

// r1, stamped at minute 5, comes before r2 at minute 30. The sender's receipt s1 is left out,
// which makes two rows.
TEST_F(RecipientPaneTest, ListsRecipientsOldestReceiptFirstWithoutTheSender)
{
    RecipientPaneModel model(*m_state);
    selectVersion(*m_state, 0, m_sent);
    ASSERT_TRUE(spinUntil([&] { return model.rows().size() == 2; }));
    EXPECT_EQ(rowIds(model), (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));

    // Cyd is not among the known users yet: the first known user stands in.
    EXPECT_EQ(model.rows()[0].person.userId, QStringLiteral("ann"));
    EXPECT_EQ(model.rows()[1].person.userId, QStringLiteral("bob"));

    // In a sent version the reader shows the time of reading, the other the minus glyph.
    EXPECT_FALSE(model.rows()[0].read);
    EXPECT_TRUE(model.rows()[1].read);
    EXPECT_FALSE(model.rows()[1].receivedText().isEmpty());
    EXPECT_TRUE(model.rows()[0].receivedText().isEmpty());

    // The menu item is disabled in a sent version and does nothing.
    ASSERT_EQ(model.menu(0).size(), 1);
    EXPECT_FALSE(model.menu(0)[0].enabled);
    model.choose(model.rows()[1].record, QStringLiteral("delete"));
    settleEvents();
    EXPECT_EQ(stored(QStringLiteral("versionusers/r2")).value(QStringLiteral("status")).toInt(), 1);
}

// The draft's receipt is stored with read set to true and status 4, yet the row shows it as
// unread.
TEST_F(RecipientPaneTest, InADraftNobodyShowsAsReadAndRecipientsCanBeRemovedAndRestored)
{
    const QVVersion draft = putVersion(QStringLiteral("v2"), QStringLiteral("case1"), true,
                                       {QStringLiteral("ann")}, 20);
    putVersionUser(QStringLiteral("d1"), QStringLiteral("v2"), QStringLiteral("bob"), 4, true,
                   false, 1);
    RecipientPaneModel model(*m_state);
    selectVersion(*m_state, 0, draft);
    ASSERT_TRUE(spinUntil([&] { return model.rows().size() == 1; }));
    EXPECT_FALSE(model.rows()[0].read);
    EXPECT_TRUE(model.menu(0)[0].enabled);
    EXPECT_EQ(model.menu(0)[0].label, translate(QStringLiteral("delete")));

    // The same "delete" choice toggles the receipt. The first choice marks it removed, shows
    // "undelete" and colours the row; the second returns it to unchanged.
    model.choose(model.rows()[0].record, QStringLiteral("delete"));
    ASSERT_TRUE(spinUntil([&] {
        return !model.rows().isEmpty() && model.rows()[0].record.status == ChangeStatus::removed;
    }));
    EXPECT_EQ(model.menu(0)[0].label, translate(QStringLiteral("undelete")));
    EXPECT_EQ(model.rows()[0].colour().rgba(), 0xFFD40D3Au);

    model.choose(model.rows()[0].record, QStringLiteral("delete"));
    ASSERT_TRUE(spinUntil([&] {
        return !model.rows().isEmpty() && model.rows()[0].record.status == ChangeStatus::unchanged;
    }));
}

// The sent version's recipients are loaded first, so the draft chosen afterwards for its menu is
// not the version being listed.
TEST_F(RecipientPaneTest, RowsOfASentVersionStayWhenADraftIsPickedForItsMenu)
{
    const QVVersion draft = putVersion(QStringLiteral("v2"), QStringLiteral("case1"), true,
                                       {QStringLiteral("ann")}, 20);
    RecipientPaneModel model(*m_state);
    selectVersion(*m_state, 0, m_sent);
    ASSERT_TRUE(spinUntil([&] { return model.rows().size() == 2; }));

    // A secondary press on the draft's row makes it current without a redraw: the sent
    // version's recipients are still listed.
    VersionActions::selectForMenu(*m_state, 1, draft);
    ASSERT_EQ(model.rows().size(), 2);
    // The menu follows the listed sent version, not the current draft, so it stays disabled and
    // the stored status stays 1.
    EXPECT_FALSE(model.menu(1)[0].enabled);
    model.choose(model.rows()[1].record, QStringLiteral("delete"));
    settleEvents();
    EXPECT_EQ(stored(QStringLiteral("versionusers/r2")).value(QStringLiteral("status")).toInt(), 1);
}
