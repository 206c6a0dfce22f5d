// Row values of the three panes, computed from records without a backend.
#include "panes_fixture.h"

#include <db_schema/changestatus.h>
#include <localisation/languagestore.h>
#include <localisation/localisation.h>
#include <widgets/brandcolours.h>
#include <workspace/panes/changestatusstyle.h>
#include <workspace/panes/documentpanemodel.h>
#include <workspace/panes/documentrow.h>
#include <workspace/panes/fileiconkind.h>
#include <workspace/panes/recipientrow.h>
#include <workspace/panes/sendrefusal.h>
#include <workspace/panes/versionlist.h>
#include <workspace/panes/versionpanemodel.h>
#include <workspace/panes/versionrow.h>

namespace {

// Fixture for every test in this file. It only prepares the application and the language, because
// rows are built straight from records and no store is opened.
class PaneRowsTest : public ::testing::Test
{
protected:
    // Runs once for the whole suite, before any test, so the first test already gets English
    // strings.
    static void SetUpTestSuite()
    {
        ensureAppTestApplication();
        // An in-memory English store backs the localisation, so translate() and en() give the same
        // text the row code produces and expectations can be built from the same keys.
        runAppTask(Localisation::instance().initialise(
            std::make_unique<MemoryLanguageStore>(QStringLiteral("en"))));
    }
};

// Looks up a localisation key, so expectations compare against translated text instead of
// hard-coded English.
QString en(const char *key)
{
    return translate(QLatin1String(key));
}

// Builds a version of case1 named "Ann Author", the name that author texts and picker titles
// append. Participants and the note come from the caller and every other field keeps its default.
QVVersion version(const QString &id, bool draft, const QStringList &participants,
                  const QString &note = {})
{
    QVVersion result;
    result.versionId = id;
    result.caseId = QStringLiteral("case1");
    result.name = QStringLiteral("Ann Author");
    result.draft = draft;
    result.participants = participants;
    result.note = note;
    return result;
}

// Builds a per-user record whose id joins versionId and userId, for example "v1bob". orgStatus is
// set equal to status, so the record looks as if its status never changed.
QVVersionUser record(const QString &versionId, const QString &userId, qint64 status, bool read,
                     bool sender = false)
{
    QVVersionUser result;
    result.id = versionId + userId;
    result.versionId = versionId;
    result.userId = userId;
    result.status = status;
    result.orgStatus = status;
    result.read = read;
    result.sender = sender;
    return result;
}

// Builds a document named "report" whose id joins "d", the status and the extension, for example
// "d2pdf". Two documents with the same status and extension therefore share an id.
QVVersionDocument document(const QString &versionId, qint64 status, qint64 size,
                           const QString &extension = QStringLiteral("pdf"))
{
    QVVersionDocument result;
    result.versionDocumentId = QStringLiteral("d") + QString::number(status) + extension;
    result.versionId = versionId;
    result.name = QStringLiteral("report");
    result.extension = extension;
    result.status = status;
    result.size = size;
    return result;
}

// Builds a user whose last name is always "Person", whose email is the id plus "@example.test" and
// whose company is the first name plus " Ltd". The recipient tooltip test relies on all three.
QVUser user(const QString &id, const QString &firstName)
{
    QVUser result;
    result.userId = id;
    result.firstName = firstName;
    result.lastName = QStringLiteral("Person");
    result.email = id + QStringLiteral("@example.test");
    result.company = firstName + QStringLiteral(" Ltd");
    result.telephone = QStringLiteral("123");
    return result;
}

} // namespace

// The lookup is case-sensitive and takes the stored text without a dot, so "PDF", "Docx" and
// ".pdf" fall back to Generic, as do "-" and the empty extension.
TEST_F(PaneRowsTest, FileIconKindComparesTheStoredExtensionExactly)
{
    const struct
    {
        const char *extension;
        FileIconKind kind;
    } cases[] = {
        {"pdf", FileIconKind::Pdf},          {"PDF", FileIconKind::Generic},
        {"docx", FileIconKind::Word},        {"Docx", FileIconKind::Generic},
        {"avi", FileIconKind::Video},        {"cpp", FileIconKind::Code},
        {"mp3", FileIconKind::Audio},        {"epun", FileIconKind::Archive},
        {"epub", FileIconKind::Generic},     {"case", FileIconKind::Video},
        {"zip", FileIconKind::Archive},      {"xlsx", FileIconKind::Spreadsheet},
        {"odp", FileIconKind::Presentation}, {"rtf", FileIconKind::Text},
        {"svg", FileIconKind::Image},        {"csv", FileIconKind::Csv},
        {"env", FileIconKind::Code},         {"-", FileIconKind::Generic},
        {"", FileIconKind::Generic},         {".pdf", FileIconKind::Generic},
    };
    // Streaming the extension into the failure message names the failing row of the table.
    for (const auto &c : cases)
        EXPECT_EQ(fileIconKind(QLatin1String(c.extension)), c.kind) << c.extension;

    // Each kind maps to one fixed glyph from either the regular or the solid set. These checks pin
    // a sample of kinds, including the Generic fallback.
    EXPECT_EQ(fileIconGlyph(FileIconKind::Pdf), PaneGlyph::regular(0xF1C1));
    EXPECT_EQ(fileIconGlyph(FileIconKind::Archive), PaneGlyph::solid(0xF1C6));
    EXPECT_EQ(fileIconGlyph(FileIconKind::Csv), PaneGlyph::solid(0xF6DD));
    EXPECT_EQ(fileIconGlyph(FileIconKind::Video), PaneGlyph::regular(0xF1C8));
    EXPECT_EQ(fileIconGlyph(FileIconKind::Generic), PaneGlyph::regular(0xF15B));
}

// Only status 2 (updated, per the status table below) with an extension from a lower-case list is
// comparable. Added (1), deleted (3) and unchanged (4) xls documents are not, nor are "doc",
// "zip", "-" or upper-case forms.
TEST_F(PaneRowsTest, ComparableNeedsAModifiedDocumentOfAComparedExtension)
{
    const struct
    {
        qint64 status;
        const char *extension;
        bool comparable;
    } cases[] = {
        {2, "xls", true},  {1, "xls", false}, {4, "xls", false}, {3, "xls", false},
        {2, "pdf", true},  {2, "PDF", false}, {2, "docx", true}, {2, "Docx", false},
        {2, "txt", true},  {2, "csv", true},  {2, "xlsx", true}, {2, "doc", false},
        {2, "zip", false}, {2, "-", false},
    };
    for (const auto &c : cases) {
        // The size plays no part in comparability, so every row uses 1.
        const DocumentRow row(
            document(QStringLiteral("v1"), c.status, 1, QLatin1String(c.extension)));
        EXPECT_EQ(row.comparable(), c.comparable) << c.status << " " << c.extension;
    }
}

// Status 1 is added, 2 updated, 3 deleted and 4 unchanged, and any other value such as 0 or 7
// falls back to the unchanged text and colour. Documents and recipients share colours except for
// status 2, and only deleted rows offer "undelete".
TEST_F(PaneRowsTest, StatusTextsAndColoursOfDocumentsAndRecipients)
{
    const struct
    {
        qint64 status;
        const char *textKey;
        QRgb document;
        QRgb recipient;
        const char *deleteKey;
    } cases[] = {
        {1, "statusAdded", 0xFF0D9488, 0xFF0D9488, "delete"},
        {2, "statusUpdated", 0xFF0D4AD4, 0xFF5610D4, "delete"},
        {3, "statusDeleted", 0xFFD40D3A, 0xFFD40D3A, "undelete"},
        {4, "statusUnchanged", 0xFF5610D4, 0xFF5610D4, "delete"},
        {7, "statusUnchanged", 0xFF5610D4, 0xFF5610D4, "delete"},
        {0, "statusUnchanged", 0xFF5610D4, 0xFF5610D4, "delete"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ChangeStatusStyle::textKey(c.status), QLatin1String(c.textKey)) << c.status;
        EXPECT_EQ(ChangeStatusStyle::documentColour(c.status).rgba(), c.document) << c.status;
        EXPECT_EQ(ChangeStatusStyle::recipientColour(c.status).rgba(), c.recipient) << c.status;
        EXPECT_EQ(ChangeStatusStyle::deleteLabelKey(c.status), QLatin1String(c.deleteKey));
    }
}

TEST_F(PaneRowsTest, DocumentRowTexts)
{
    // The placeholder extension "-" still appears in the shown file name but, as the last check
    // shows, not in the cache file name.
    QVVersionDocument bare = document(QStringLiteral("v1"), 1, 1536, QStringLiteral("-"));
    bare.versionDocumentId = QStringLiteral("doc7");
    bare.name = QStringLiteral("README");
    bare.created =
        qv::Timestamp::fromDateTime(QDateTime(QDate(2026, 4, 2), QTime(8, 5), Qt::LocalTime));
    bare.lastUpdated =
        qv::Timestamp::fromDateTime(QDateTime(QDate(2026, 4, 3), QTime(17, 45), Qt::LocalTime));
    const DocumentRow row(bare);
    EXPECT_EQ(row.fileText(), QStringLiteral("README.-"));
    EXPECT_EQ(row.cacheFileName(), QStringLiteral("doc7"));
    EXPECT_EQ(row.iconKind(), FileIconKind::Generic);
    // The icon tooltip is the status text, a newline and the size. Here 1536 bytes / 1024 = 1.5,
    // shown as "1.5 KB" with one decimal.
    EXPECT_EQ(row.iconTooltip(), en("statusAdded") + QStringLiteral("\nSize: 1.5 KB"));
    // The created text shows the day alone, with the day before the month. The last-updated text
    // adds hours and minutes after a comma.
    EXPECT_EQ(row.createdText(), QStringLiteral("02/04/2026"));
    EXPECT_EQ(row.lastUpdatedText(), QStringLiteral("03/04/2026, 17:45"));

    // With a real extension the cache file name becomes the id, a dot and the extension.
    bare.extension = QStringLiteral("docx");
    EXPECT_EQ(DocumentRow(bare).cacheFileName(), QStringLiteral("doc7.docx"));
}

// menuFor takes the row and whether the version is a draft. Its menu has five entries, with the
// divider at index 2.
TEST_F(PaneRowsTest, DocumentMenuFollowsTheDraftAndComparable)
{
    const DocumentRow modified(document(QStringLiteral("v1"), 2, 1, QStringLiteral("xls")));
    const DocumentRow removed(document(QStringLiteral("v1"), 3, 1, QStringLiteral("xls")));

    // For a sent version only compare, which follows comparable(), and export are enabled. Update
    // and delete need a draft.
    const PaneMenu sent = DocumentPaneModel::menuFor(modified, false);
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(sent[0].value, QStringLiteral("update"));
    EXPECT_FALSE(sent[0].enabled);
    EXPECT_EQ(sent[1].value, QStringLiteral("compare"));
    EXPECT_TRUE(sent[1].enabled);
    EXPECT_TRUE(sent[2].isDivider());
    EXPECT_EQ(sent[3].value, QStringLiteral("export"));
    EXPECT_TRUE(sent[3].enabled);
    EXPECT_EQ(sent[4].value, QStringLiteral("delete"));
    EXPECT_FALSE(sent[4].enabled);
    EXPECT_EQ(sent[4].label, en("delete"));

    // In a draft, update, export and delete are enabled. Compare is off because a deleted document
    // is not comparable, and status 3 relabels delete as "undelete".
    const PaneMenu draft = DocumentPaneModel::menuFor(removed, true);
    EXPECT_TRUE(draft[0].enabled);
    EXPECT_FALSE(draft[1].enabled);
    EXPECT_TRUE(draft[3].enabled);
    EXPECT_TRUE(draft[4].enabled);
    EXPECT_EQ(draft[4].label, en("undelete"));
}

TEST_F(PaneRowsTest, VersionRowColoursAndBold)
{
    // The only record is bob's unread record of v2, which is what makes bob's row of v2 bold
    // below. Ann has no record at all.
    const QList<QVVersionUser> users{record(QStringLiteral("v2"), QStringLiteral("bob"), 4, false)};
    // A draft gets the draft colour, no published text, no receipt glyph, and a send glyph with
    // its tooltip. Its author text is prefixed by the "owner" text.
    const VersionRow draft =
        VersionRow::build(version(QStringLiteral("v1"), true, {QStringLiteral("ann")}),
                          QStringLiteral("ann"), users, {});
    EXPECT_EQ(draft.colour, BrandColours::draftGoldenrod());
    EXPECT_FALSE(draft.sent);
    EXPECT_TRUE(draft.own);
    EXPECT_EQ(draft.authorText(), en("owner") + QStringLiteral(" Ann Author"));
    EXPECT_EQ(draft.publishedText(), QString());
    EXPECT_FALSE(draft.receiptGlyph());
    EXPECT_EQ(draft.receiptTooltip(), QString());
    EXPECT_EQ(draft.sendGlyph(), PaneGlyph::solid(0xF064));
    EXPECT_EQ(draft.sendTooltip(), en("sendVersion"));

    const QVVersion sentVersion =
        version(QStringLiteral("v2"), false, {QStringLiteral("ann"), QStringLiteral("bob")});
    // Once v2 is sent, ann's own row is purple, not bold, prefixed with "sentBy", and has no send
    // glyph.
    const VersionRow own = VersionRow::build(sentVersion, QStringLiteral("ann"), users, {});
    EXPECT_EQ(own.colour, BrandColours::purple());
    EXPECT_FALSE(own.bold);
    EXPECT_EQ(own.authorText(), en("sentBy") + QStringLiteral(" Ann Author"));
    EXPECT_FALSE(own.sendGlyph());
    EXPECT_EQ(own.sendTooltip(), QString());

    // The same version seen by bob is not his own, takes the colour for others, and is bold
    // through his unread record.
    const VersionRow received = VersionRow::build(sentVersion, QStringLiteral("bob"), users, {});
    EXPECT_EQ(received.colour, BrandColours::othersPurple());
    EXPECT_FALSE(received.own);
    EXPECT_TRUE(received.bold);
}

// A record counts only if it belongs to the row's version, is unread, is not the sender's and does
// not have status 3. The base list holds one record of each excluded kind, so the count starts at
// 0.
TEST_F(PaneRowsTest, ReceiptGlyphCountsOnlyUnreadLiveRecipients)
{
    const QString v = QStringLiteral("v1");
    const QList<QVVersionUser> base{
        record(v, QStringLiteral("ann"), 1, false, true), // the sender never counts
        record(v, QStringLiteral("gone"), 3, false),      // removed
        record(v, QStringLiteral("done"), 4, true),       // read
        record(QStringLiteral("v9"), QStringLiteral("other"), 1, false),
    };
    const QVVersion sent = version(v, false, {QStringLiteral("ann")});

    const VersionRow none = VersionRow::build(sent, QStringLiteral("ann"), base, {});
    EXPECT_EQ(none.unreadReceiptCount, 0);
    EXPECT_EQ(none.receiptGlyph(), PaneGlyph::solid(0xF00C));
    EXPECT_EQ(none.receiptTooltip(), en("allRead"));

    QList<QVVersionUser> one = base;
    // Bob's record has status 1, is unread and is on v1, so the count becomes 1 and the tooltip
    // uses the single-recipient text.
    one.append(record(v, QStringLiteral("bob"), 1, false));
    const VersionRow oneRow = VersionRow::build(sent, QStringLiteral("ann"), one, {});
    EXPECT_EQ(oneRow.unreadReceiptCount, 1);
    EXPECT_EQ(oneRow.receiptGlyph(), PaneGlyph::solid(0xF068));
    EXPECT_EQ(oneRow.receiptTooltip(), en("oneUnreadReceipiant"));

    QList<QVVersionUser> two = one;
    // Cyd's unchanged (status 4) unread record also counts, giving 2. The tooltip then puts the
    // number and a space before the many-recipients text.
    two.append(record(v, QStringLiteral("cyd"), 4, false));
    const VersionRow twoRow = VersionRow::build(sent, QStringLiteral("ann"), two, {});
    EXPECT_EQ(twoRow.receiptGlyph(), PaneGlyph::solid(0xF068));
    EXPECT_EQ(twoRow.receiptTooltip(), QStringLiteral("2 ") + en("manyUnreadReceipiants"));
}

// Documents and recipients in the folder tooltip count every record of the version, while the size
// sums only added and modified documents.
TEST_F(PaneRowsTest, TooltipCountsEveryRecordButSizesOnlyAddedAndModified)
{
    const QString v = QStringLiteral("v1");
    const QList<QVVersionUser> users{
        record(v, QStringLiteral("ann"), 1, true, true),
        record(v, QStringLiteral("bob"), 3, false),
        record(v, QStringLiteral("cyd"), 4, true),
    };
    // One deleted document (5000 bytes) and one unchanged document (7000 bytes) are both counted,
    // but the size stays 0 and is shown as "0.0 Bytes".
    const QList<QVVersionDocument> unchanged{document(v, 3, 5000), document(v, 4, 7000)};
    const VersionRow nothingNew = VersionRow::build(version(v, false, {QStringLiteral("ann")}),
                                                    QStringLiteral("ann"), users, unchanged);
    EXPECT_EQ(nothingNew.info.documents, 2);
    EXPECT_EQ(nothingNew.info.users, 3);
    EXPECT_EQ(nothingNew.info.size, 0);
    // "Recipients" shows 2 while info.users is 3, one fewer than the number of records.
    EXPECT_EQ(nothingNew.folderTooltip(),
              QStringLiteral("Documents: 2\nRecipients: 2\nSize: 0.0 Bytes"));

    QList<QVVersionDocument> changed = unchanged;
    // Adding an added document of 1024 bytes and a modified one of 2048 bytes gives 3072, shown as
    // 3072 / 1024 = "3.0 KB". The other 12000 bytes still do not count.
    changed.append(document(v, 1, 1024));
    changed.append(document(v, 2, 2048, QStringLiteral("txt")));
    const VersionRow withNew = VersionRow::build(version(v, false, {QStringLiteral("ann")}),
                                                 QStringLiteral("ann"), users, changed);
    EXPECT_EQ(withNew.info.size, 3072);
    EXPECT_EQ(withNew.folderTooltip(), QStringLiteral("Documents: 4\nRecipients: 2\nSize: 3.0 KB"));

    // folderGlyph depends only on its bool argument and returns one of two solid glyphs.
    EXPECT_EQ(VersionRow::folderGlyph(true), PaneGlyph::solid(0xF07C));
    EXPECT_EQ(VersionRow::folderGlyph(false), PaneGlyph::solid(0xE185));
}

TEST_F(PaneRowsTest, NoteGlyphOnlyWithANote)
{
    // A version with no note has a null note glyph. Any note text gives the note glyph.
    const VersionRow without =
        VersionRow::build(version(QStringLiteral("v1"), false, {}), QStringLiteral("ann"), {}, {});
    EXPECT_FALSE(without.noteGlyph());
    const VersionRow with =
        VersionRow::build(version(QStringLiteral("v1"), false, {}, QStringLiteral("see page 2")),
                          QStringLiteral("ann"), {}, {});
    EXPECT_EQ(with.noteGlyph(), PaneGlyph::regular(0xF075));
}

// fromDetails filters for the given user: a version is dropped when that user's own record of it
// has status 3.
TEST_F(PaneRowsTest, OwnRemovedRecordHidesTheVersionForThatUserOnly)
{
    const QList<QVVersion> versions{version(QStringLiteral("v2"), false, {}),
                                    version(QStringLiteral("v1"), false, {})};
    VersionDetails details;
    details.users = {user(QStringLiteral("ann"), QStringLiteral("Ann")),
                     user(QStringLiteral("bob"), QStringLiteral("Bob"))};
    // Bob's record of v2 has status 3. Every other record has status 1.
    details.versionUsers = {record(QStringLiteral("v2"), QStringLiteral("ann"), 1, true, true),
                            record(QStringLiteral("v2"), QStringLiteral("bob"), 3, false),
                            record(QStringLiteral("v1"), QStringLiteral("ann"), 1, true, true),
                            record(QStringLiteral("v1"), QStringLiteral("bob"), 1, true)};

    // For bob, v2 is dropped together with his removed record, so 3 records remain. v1 stays
    // because his record there is live.
    const VersionList forBob =
        VersionList::fromDetails(versions, details, user(QStringLiteral("bob"), {}));
    ASSERT_EQ(forBob.versions.size(), 1);
    EXPECT_EQ(forBob.versions[0].versionId, QStringLiteral("v1"));
    EXPECT_EQ(forBob.versionUsers.size(), 3);

    // For ann nothing is dropped, because the removed record belongs to someone else.
    const VersionList forAnn =
        VersionList::fromDetails(versions, details, user(QStringLiteral("ann"), {}));
    EXPECT_EQ(forAnn.versions.size(), 2);
    EXPECT_EQ(forAnn.versionUsers.size(), 4) << "removed records of others stay";

    // With empty details, knownUsers still holds one entry, the user passed in.
    const VersionList alone = VersionList::fromDetails(
        versions, VersionDetails{}, user(QStringLiteral("ann"), QStringLiteral("Ann")));
    ASSERT_EQ(alone.knownUsers.size(), 1);
    EXPECT_EQ(alone.knownUsers[0].firstName, QStringLiteral("Ann"));
}

// Versions are ordered by the published timestamp, larger first, whatever their draft flag.
TEST_F(PaneRowsTest, VersionsSortNewestFirst)
{
    QVVersion older = version(QStringLiteral("a"), false, {});
    older.published = qv::Timestamp(1000);
    QVVersion newer = version(QStringLiteral("b"), true, {});
    newer.published = qv::Timestamp(2000);
    const QList<QVVersion> sorted = VersionList::sortedNewestFirst({older, newer});
    EXPECT_EQ(sorted[0].versionId, QStringLiteral("b"));
    EXPECT_EQ(sorted[1].versionId, QStringLiteral("a"));
}

// In this table a send is refused when there is no document record, when the sender is the only
// user, or when no document and no recipient has status 1 or 2. A removed document together with
// an added recipient is enough to send.
TEST_F(PaneRowsTest, SendRefusalTable)
{
    const QString v = QStringLiteral("v1");
    // Sender and carried are unchanged (4), added has status 1 and removed has status 3. All are
    // read, so the read flag plays no part.
    const auto sender = record(v, QStringLiteral("ann"), 4, true, true);
    const auto carried = record(v, QStringLiteral("bob"), 4, true);
    const auto added = record(v, QStringLiteral("cyd"), 1, true);
    const auto removed = record(v, QStringLiteral("dan"), 3, true);
    const struct
    {
        const char *name;
        QList<QVVersionDocument> documents;
        QList<QVVersionUser> users;
        bool refused;
    } cases[] = {
        {"no document record", {}, {sender, added}, true},
        {"only the author's record", {document(v, 1, 1)}, {sender}, true},
        {"nothing added or modified",
         {document(v, 4, 1), document(v, 3, 1)},
         {sender, carried, removed},
         true},
        {"only a new recipient", {document(v, 4, 1)}, {sender, carried, added}, false},
        {"a new document", {document(v, 1, 1)}, {sender, carried}, false},
        {"a modified document", {document(v, 2, 1), document(v, 3, 1)}, {sender, carried}, false},
        {"only removed documents and a new recipient", {document(v, 3, 1)}, {sender, added}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SendRefusal::refuses(c.documents, c.users), c.refused) << c.name;
}

// The third argument of build says whether the version is a draft. In a draft the record's read
// flag is ignored and no received time is shown.
TEST_F(PaneRowsTest, RecipientReadStateShowsOnlyForASentVersion)
{
    QVVersionUser bob = record(QStringLiteral("v1"), QStringLiteral("bob"), 4, true);
    bob.received =
        qv::Timestamp::fromDateTime(QDateTime(QDate(2026, 5, 6), QTime(9, 30), Qt::LocalTime));
    const QList<QVUser> known{user(QStringLiteral("ann"), QStringLiteral("Ann")),
                              user(QStringLiteral("bob"), QStringLiteral("Bob"))};

    // Bob's record is read and has a received time, yet in a draft the row still shows it as not
    // read.
    const RecipientRow inDraft = RecipientRow::build(bob, known, true);
    EXPECT_FALSE(inDraft.read);
    EXPECT_EQ(inDraft.readGlyph(), PaneGlyph::solid(0xF068));
    EXPECT_EQ(inDraft.readTooltip(), en("notRead"));
    EXPECT_EQ(inDraft.receivedText(), QString());

    // For a sent version the row shows read with the received time to the minute, the full name,
    // and a tooltip of the status text followed by email, company and telephone lines.
    const RecipientRow readRow = RecipientRow::build(bob, known, false);
    EXPECT_TRUE(readRow.read);
    EXPECT_EQ(readRow.readGlyph(), PaneGlyph::solid(0xF00C));
    EXPECT_EQ(readRow.readTooltip(), en("read"));
    EXPECT_EQ(readRow.receivedText(), QStringLiteral("06/05/2026, 09:30"));
    EXPECT_EQ(readRow.nameText(), QStringLiteral("Bob Person"));
    EXPECT_EQ(readRow.iconTooltip(),
              en("statusUnchanged") + QStringLiteral("\nEmail: bob@example.test\nCompany: "
                                                     "Bob Ltd\nTelephone: 123"));

    // Once the record is unread, the received text is empty even though a received time is still
    // set.
    bob.read = false;
    const RecipientRow unread = RecipientRow::build(bob, known, false);
    EXPECT_EQ(unread.readGlyph(), PaneGlyph::solid(0xF068));
    EXPECT_EQ(unread.receivedText(), QString());
}

TEST_F(PaneRowsTest, RecipientMissingFromKnownUsersShowsTheFirstOne)
{
    // Zed is not among the known users, and the record has status 2.
    const QVVersionUser stranger = record(QStringLiteral("v1"), QStringLiteral("zed"), 2, false);
    // An unknown user falls back to the first known user rather than an empty person.
    const RecipientRow row =
        RecipientRow::build(stranger,
                            {user(QStringLiteral("ann"), QStringLiteral("Ann")),
                             user(QStringLiteral("bob"), QStringLiteral("Bob"))},
                            false);
    EXPECT_EQ(row.person.userId, QStringLiteral("ann"));
    EXPECT_EQ(row.colour(), BrandColours::purple()) << "only documents show modified in blue";

    // With no known users the name is the empty first and last names joined by a space.
    const RecipientRow noneKnown = RecipientRow::build(stranger, {}, false);
    EXPECT_EQ(noneKnown.nameText(), QStringLiteral(" "));
}

// menuFor enables items only when the case is open and the version is a draft. Each of the three
// cases breaks one, both or neither condition.
TEST_F(PaneRowsTest, VersionMenuIsEnabledOnlyForADraftOfAnOpenCase)
{
    QVCase open;
    open.open = true;
    QVCase archived;
    archived.open = false;
    const QVVersion draft = version(QStringLiteral("v1"), true, {});
    const QVVersion sent = version(QStringLiteral("v1"), false, {});
    const struct
    {
        QVCase qvCase;
        QVVersion version;
        bool enabled;
    } cases[] = {{open, draft, true}, {open, sent, false}, {archived, draft, false}};
    // Each menu has the same five values, with the divider at index 3 carrying an empty value.
    for (const auto &c : cases) {
        const PaneMenu menu = VersionPaneModel::menuFor(c.qvCase, c.version);
        ASSERT_EQ(menu.size(), 5);
        const QStringList values{menu[0].value, menu[1].value, menu[2].value, menu[3].value,
                                 menu[4].value};
        EXPECT_EQ(values, (QStringList{QStringLiteral("addDoc"), QStringLiteral("attachNote"),
                                       QStringLiteral("addRecipient"), QString(),
                                       QStringLiteral("deleteVersion")}));
        // Dividers are skipped, and every other item must match the expected enabled state.
        for (const PaneMenuItem &item : menu) {
            if (!item.isDivider()) {
                EXPECT_EQ(item.enabled, c.enabled);
            }
        }
    }
}
