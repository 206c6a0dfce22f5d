/*
 * Checks the usage totals from getVersionInfo, getCaseInfo and getUserInfo, where only documents
 * with status 1 or 2 add their size.
 */
#include "services_fixture.h"

namespace {

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

} // namespace

TEST_F(ServicesTest, UsageCountsAddedAndModifiedDocumentsOfOwnedCases)
{
    const QVVersion sent = putVersion(text("v1"), text("c1"), false);
    putDocument(text("a"), text("c1"), text("v1"), 1, 100);
    putDocument(text("b"), text("c1"), text("v1"), 4, 1000);
    putDocument(text("c"), text("c1"), text("v1"), 3, 50);
    putVersionUser(text("r1"), text("c1"), text("v1"), text("u1"), 1, true, true);
    // The 100 comes from "a" alone, since b (status 4) and c (status 3) add nothing; the other
    // values match the three documents and the one version-user record.
    EXPECT_EQ(await(services().getVersionInfo(sent)), (VersionInfo{100, 3, 1}));

    // A draft's added documents count before they are sent.
    putVersion(text("v2"), text("c1"), true);
    putDocument(text("d"), text("c1"), text("v2"), 2, 30);
    putDocument(text("e"), text("c1"), text("v2"), 1, 7);
    // 137 = 100 from v1 + 30 + 7 from the draft v2; an unknown case gives 0.
    EXPECT_EQ(await(services().getCaseInfo(text("c1"))), CaseInfo{137});
    EXPECT_EQ(await(services().getCaseInfo(text("none"))), CaseInfo{0});

    putCase(text("c1"), {text("u1"), text("u2")}, true);
    putCase(text("c2"), {text("u1")}, false);
    putVersion(text("w1"), text("c2"), false);
    putDocument(text("f"), text("c2"), text("w1"), 1, 3);
    putCase(text("c3"), {text("u2"), text("u1")}, true);
    putVersion(text("x1"), text("c3"), false);
    putDocument(text("g"), text("c3"), text("x1"), 1, 5000);
    // 140 = 137 (c1) + 3 (c2, counted although not open); c3 lists u1 second, so its 5000 is left
    // out, and 2 counts c1 and c2.
    EXPECT_EQ(await(services().getUserInfo(text("u1"))), (QVUserInfo{140, 2}));
    EXPECT_EQ(await(services().getUserInfo(text("nobody"))), (QVUserInfo{0, 0}));
    EXPECT_TRUE(reportLines().isEmpty());
}
