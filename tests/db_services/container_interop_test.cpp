// Containers must stay readable by, and read what is made by, the standard command-line tools.
#include "container_testsupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <db_services/container/aes256cbc.h>
#include <db_services/container/encrypteddocumentfile.h>
#include <gtest/gtest.h>

using namespace qv::services;
using namespace qv::services::testing;

namespace {

// exitCode stays -1 when the tool did not start or did not exit normally.
struct ToolRun
{
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

class ContainerInteropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp skips the whole test when any one of the tools is missing.
        for (const char *tool : {"openssl", "zip", "unzip"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        ASSERT_TRUE(m_dir.isValid());
    }

    ToolRun run(const QString &program, const QStringList &arguments,
                const QByteArray &input = {}) const
    {
        QProcess process;
        // Tools run in the temporary directory, so relative file names in their arguments refer to
        // it.
        process.setWorkingDirectory(m_dir.path());
        process.start(program, arguments);
        ToolRun result;
        if (!process.waitForStarted()) {
            result.errors = process.errorString().toUtf8();
            return result;
        }
        // Closing standard input after writing lets a tool that reads it, such as zip given -, see
        // the end of its input.
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60'000);
        // A crash maps to -1, so it can never look like success.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.output = process.readAllStandardOutput();
        result.errors = process.readAllStandardError();
        return result;
    }

    QStringList opensslArguments(bool decrypt, const QByteArray &vector, const QString &in,
                                 const QString &out) const
    {
        QStringList arguments{QStringLiteral("enc")};
        if (decrypt) {
            arguments << QStringLiteral("-d");
        }
        // -K and -iv pass the raw key and vector in hex, so openssl uses them directly instead of
        // deriving them from a password, with its default PKCS#7 padding.
        arguments << QStringLiteral("-aes-256-cbc") << QStringLiteral("-K")
                  << QString::fromLatin1(m_key.toHex()) << QStringLiteral("-iv")
                  << QString::fromLatin1(vector.toHex()) << QStringLiteral("-in") << in
                  << QStringLiteral("-out") << out;
        return arguments;
    }

    /// A container built by zip and openssl from the archive at archivePath.
    QString sealWithOpenssl(const QString &archivePath)
    {
        const QByteArray vector = Aes256Cbc::randomVector();
        const QString ciphertext = m_dir.filePath(QStringLiteral("tool.ciphertext"));
        const ToolRun encrypt = run(QStringLiteral("openssl"),
                                    opensslArguments(false, vector, archivePath, ciphertext));
        EXPECT_EQ(encrypt.exitCode, 0) << encrypt.errors.toStdString();
        const QString container = m_dir.filePath(QStringLiteral("tool.encrypted"));
        // The container is the vector followed by the ciphertext, the same layout that pack
        // writes.
        writeFile(container, vector + readFile(ciphertext));
        return container;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QByteArray m_key = testKey();
};

TEST_F(ContainerInteropTest, StandardToolsReadOurContainers)
{
    // A space and an accented letter in the folder name exercise the UTF-8 entry name.
    const QString folder = path(QStringLiteral("case 1/Vers\u00e9on"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString cache = folder + QStringLiteral("/doc9.pdf");
    const QString container = cache + QStringLiteral(".encrypted");
    const QByteArray document = textLikeBytes(2 * 1024 * 1024 + 333, 7);
    writeFile(cache, document);
    EncryptedDocumentFile::pack(cache, container, m_key);

    const QByteArray stored = readFile(container);
    // openssl gets only the ciphertext; the first 16 bytes are passed to it separately as its -iv.
    writeFile(path(QStringLiteral("ours.ciphertext")), stored.sliced(16));
    const ToolRun decrypt =
        run(QStringLiteral("openssl"),
            opensslArguments(true, stored.first(16), QStringLiteral("ours.ciphertext"),
                             QStringLiteral("ours.zip")));
    ASSERT_EQ(decrypt.exitCode, 0) << decrypt.errors.toStdString();

    const ToolRun test =
        run(QStringLiteral("unzip"), {QStringLiteral("-t"), QStringLiteral("ours.zip")});
    EXPECT_EQ(test.exitCode, 0) << test.output.toStdString() << test.errors.toStdString();
    const ToolRun content =
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), QStringLiteral("ours.zip")});
    EXPECT_EQ(content.exitCode, 0) << content.errors.toStdString();
    EXPECT_TRUE(content.output == document) << "unzip gave " << content.output.size() << " bytes";

    const ToolRun listing =
        run(QStringLiteral("unzip"),
            {QStringLiteral("-Z"), QStringLiteral("-v"), QStringLiteral("ours.zip")});
    EXPECT_EQ(listing.exitCode, 0);
    // Zipinfo's verbose listing (-Z -v) names the compression method. Either wording of the entry
    // count is accepted.
    EXPECT_TRUE(listing.output.contains("compression method:                             deflated"))
        << listing.output.toStdString();
    EXPECT_TRUE(listing.output.contains("number of entries:                              1") ||
                listing.output.contains("1 entry"))
        << listing.output.toStdString();
    // The tool shows the stored name without its leading "/"; the UTF-8 flag makes the
    // accented folder come out as written.
    const QByteArray expectedName = container.toUtf8().sliced(1);
    EXPECT_TRUE(listing.output.contains(expectedName)) << listing.output.toStdString();
}

TEST_F(ContainerInteropTest, WeReadContainersOfTheStandardTools)
{
    struct Case
    {
        const char *label;
        QStringList zipArguments;
        QByteArray standardInput;
        QByteArray expected;
    };
    // Random bytes followed by text give data that compresses only in part and is over a megabyte
    // long.
    const QByteArray large = randomBytes(700'000, 11) + textLikeBytes(900'000, 12);
    writeFile(path(QStringLiteral("large.bin")), large);
    writeFile(path(QStringLiteral("first.txt")), QByteArray("first entry\n"));
    writeFile(path(QStringLiteral("second.txt")), QByteArray("second entry\n"));
    writeFile(path(QStringLiteral("empty.txt")), QByteArray());
    const Case cases[] = {
        {"zip -6 of a file",
         {QStringLiteral("-q"), QStringLiteral("-6"), QStringLiteral("a.zip"),
          QStringLiteral("large.bin")},
         {},
         large},
        {"several entries",
         {QStringLiteral("-q"), QStringLiteral("a.zip"), QStringLiteral("first.txt"),
          QStringLiteral("second.txt")},
         {},
         QByteArray("first entry\n")},
        {"stored empty file",
         {QStringLiteral("-q"), QStringLiteral("a.zip"), QStringLiteral("empty.txt")},
         {},
         {}},
        // From a pipe the tool cannot seek back, so it writes a trailing data descriptor.
        {"streamed from a pipe",
         {QStringLiteral("-q"), QStringLiteral("a.zip"), QStringLiteral("-")},
         textLikeBytes(300'000, 13),
         textLikeBytes(300'000, 13)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // zip adds to an archive that already exists, so the previous case's archive is removed
        // first.
        QFile::remove(path(QStringLiteral("a.zip")));
        const ToolRun zip = run(QStringLiteral("zip"), c.zipArguments, c.standardInput);
        ASSERT_EQ(zip.exitCode, 0) << zip.errors.toStdString();
        const QString container = sealWithOpenssl(path(QStringLiteral("a.zip")));

        const QString target = path(QStringLiteral("plain.out"));
        // Removing the target keeps an earlier case's output from passing this one.
        QFile::remove(target);
        EncryptedDocumentFile::unpackToFile(container, target, m_key);
        // For several entries the reader returns only the first entry's content. == keeps a
        // failure from printing large arrays.
        EXPECT_TRUE(readFile(target) == c.expected);
        EXPECT_TRUE(EncryptedDocumentFile::unpackBytes(readFile(container), m_key) == c.expected);
    }
}

} // namespace
