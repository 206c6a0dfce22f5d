/*
 * Drives downloadFile through a table of ways a stored document can fail to arrive, plus one odd
 * archive that still succeeds. Each row's prepare callback uses the DownloadFailures helpers to
 * put an object in place, which wrap the fixture's putObject, or to arm a storage fault through
 * the environment's fault switches. The loop then downloads into a fresh scratch folder for that
 * round. It checks that no document file appeared there or beside it, that exactly one report line
 * carries the download error prefix, and that the crash recorder holds only the Reference key.
 * Fault switches are cleared at the end of each round so a row's fault cannot reach the next.
 */
#include "container_testsupport.h"
#include "transfer_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace testing_support = qv::services::testing;

namespace {

// Object name that every row stores under and asks for, except the never-uploaded row, which asks
// for "-".
const QString reference = QStringLiteral("Root/c1/v1/d1.pdf.encrypted");

QByteArray vector()
{
    // Sixteen equal bytes used as the container vector in every makeContainer call here; the
    // "vector only" row stores just these bytes.
    return QByteArray(16, '\x5a');
}

} // namespace

class DownloadFailures : public TransferTest
{
public:
    QByteArray key() const { return deploymentKey(); }
    void store(const QByteArray &bytes) { putObject(reference, bytes); }
    void storeArchive(const QByteArray &archive, const QByteArray &key)
    {
        // Passing otherKey() instead of key() gives a well-formed container that the deployment
        // key cannot open.
        store(testing_support::makeContainer(key, vector(), archive));
    }
    void failStorage(const QString &operation)
    {
        // Arms a one-shot failure for the named storage operation; the test loop clears all
        // switches after each round.
        m_env->faultSwitches().failNext(operation, QStringLiteral("unavailable"),
                                        QStringLiteral("The service is unavailable."));
    }
};

namespace {

/// One way for a download to fail: what the test stores (or switches on) first, the reference
/// and the file name it then asks for, and what the report's error names.
struct DownloadFailure
{
    const char *name;
    std::function<void(DownloadFailures &)> prepare;
    QString reference;
    QString fileName;
    QString errorHolds;
};

} // namespace

TEST_F(DownloadFailures, EachReportsOnceAndLeavesNoDocument)
{
    const QByteArray document = documentBytes(7, 3000);
    const QByteArray archive =
        testing_support::storedZip({{QByteArrayLiteral("d1.pdf"), document, false}});
    // Rows with an empty errorHolds check only the report prefix, and rows with a null prepare
    // store nothing. The 16 + 33 row leaves 33 bytes after the vector, which is not a whole number
    // of 16-byte blocks.
    const std::vector<DownloadFailure> failures = {
        {"missing object", nullptr, reference, QStringLiteral("d1.pdf"),
         QStringLiteral("object-not-found")},
        {"document never uploaded", nullptr, QStringLiteral("-"), QStringLiteral("d1.pdf"),
         QStringLiteral("object-not-found")},
        {"storage refuses",
         [](DownloadFailures &test) {
             // The object is valid under the deployment key, so only the armed writeToFile fault
             // stands between it and a good download.
             test.storeArchive(testing_support::storedZip({{"d1.pdf", "abc", false}}), test.key());
             test.failStorage(QStringLiteral("storage/writeToFile"));
         },
         reference, QStringLiteral("d1.pdf"), QStringLiteral("unavailable")},
        {"other key",
         [archive](DownloadFailures &test) {
             test.storeArchive(archive, testing_support::otherKey());
         },
         reference, QStringLiteral("d1.pdf"), QString()},
        {"ciphertext not whole blocks",
         [](DownloadFailures &test) { test.store(testing_support::randomBytes(16 + 33)); },
         reference, QStringLiteral("d1.pdf"), QStringLiteral("16-byte blocks")},
        {"vector only", [](DownloadFailures &test) { test.store(vector()); }, reference,
         QStringLiteral("d1.pdf"), QString()},
        {"truncated container",
         [archive](DownloadFailures &test) {
             QByteArray container = testing_support::makeContainer(test.key(), vector(), archive);
             // Dropping 32 bytes removes two whole blocks, so the length after the vector is still
             // a multiple of 16.
             container.chop(32);
             test.store(container);
         },
         reference, QStringLiteral("d1.pdf"), QString()},
        {"tampered container",
         [archive](DownloadFailures &test) {
             QByteArray container = testing_support::makeContainer(test.key(), vector(), archive);
             // Flips bit 0x40 of the middle byte, leaving the container's length unchanged.
             container[container.size() / 2] = char(container.at(container.size() / 2) ^ 0x40);
             test.store(container);
         },
         reference, QStringLiteral("d1.pdf"), QString()},
        {"archive without entry",
         [](DownloadFailures &test) { test.storeArchive(testing_support::emptyZip(), test.key()); },
         reference, QStringLiteral("d1.pdf"), QString()},
        {"file name leading out of the folder",
         [archive](DownloadFailures &test) { test.storeArchive(archive, test.key()); }, reference,
         QStringLiteral("../d1.pdf"), QStringLiteral("Invalid file name")},
    };

    int round = 0;
    for (const DownloadFailure &failure : failures) {
        SCOPED_TRACE(failure.name);
        // Drops earlier rounds' reports so that onlyReportLine sees only this round's line.
        clearReports();
        if (failure.prepare)
            failure.prepare(*this);
        // Each round gets its own scratch parent, so a file left by one round cannot satisfy or
        // spoil the next round's checks.
        const QString parent = m_env->scratchPath(QStringLiteral("round%1").arg(++round));
        const QString folder = parent + QStringLiteral("/c1/v1");

        await(services().downloadFile(failure.reference, folder, failure.fileName));

        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/d1.pdf")));
        // The parent folder is checked too, because the "../d1.pdf" row would otherwise land one
        // level up, beside v1.
        EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/c1/d1.pdf")));
        const QString line = onlyReportLine();
        EXPECT_TRUE(line.startsWith(QStringLiteral("downloadFile failed with Error: "))) << line;
        if (!failure.errorHolds.isEmpty()) {
            EXPECT_TRUE(line.contains(failure.errorHolds)) << line;
        }
        // A failed download is recorded with no user identifier and exactly one custom key naming
        // the requested reference.
        EXPECT_TRUE(m_recorder->userIdentifiers().isEmpty());
        const QList<QPair<QString, QString>> keys{{QStringLiteral("Reference"), failure.reference}};
        EXPECT_EQ(m_recorder->customKeys(), keys);
        m_env->faultSwitches().clear();
    }
}

// The archive's first entry is written under the requested file name even though its stored name
// is an absolute path. The second entry, which is named d1.pdf, is ignored, and no report is
// logged.
TEST_F(DownloadFailures, ArchiveWithSeveralEntriesGivesTheFirstWhateverItsName)
{
    const QByteArray first = documentBytes(3, 500);
    storeArchive(testing_support::storedZip({{"C:/Users/someone/elsewhere.bin", first, false},
                                             {"d1.pdf", "second entry", false}}),
                 deploymentKey());
    const QString folder = m_env->scratchPath(QStringLiteral("down"));
    await(services().downloadFile(reference, folder, QStringLiteral("d1.pdf")));
    EXPECT_EQ(readFile(folder + QStringLiteral("/d1.pdf")), first);
    EXPECT_TRUE(reportLines().isEmpty());
}
