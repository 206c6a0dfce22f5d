/*
 * Checks that EncryptionKey loads lazily: the loader runs at the first bytes() call and its result
 * is kept. A missing loader, a key that is not 32 bytes or a loader that throws becomes a
 * DocumentContainerError with reason InvalidKey at every use. That error's message holds no hex or
 * base64 form of the key. A failed load is not remembered, so the next use calls the loader again.
 * The last test reads the key from a settings file written through DeploymentSettingsFile.
 */
#include "container_testsupport.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <db_services/container/documentcontainererror.h>
#include <db_services/container/encryptionkey.h>
#include <deployment/deploymentsettingsfile.h>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace qv::services;
using namespace qv::services::testing;
using Reason = DocumentContainerError::Reason;

namespace {

TEST(EncryptionKeyTest, LoadsOnceAtFirstUse)
{
    int loads = 0;
    EncryptionKey key([&] {
        ++loads;
        return testKey();
    });
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(key.bytes(), testKey());
    EXPECT_EQ(key.bytes(), testKey());
    // Two uses, one load: the key is cached after the first success.
    EXPECT_EQ(loads, 1);
}

TEST(EncryptionKeyTest, MissingOrMisSizedKeysFailAtEveryUse)
{
    struct Case
    {
        const char *label;
        EncryptionKey::Loader loader;
    };
    const Case cases[] = {
        {"no loader", {}},
        {"empty",
         [] {
             return QByteArray();
         }},
        {"31 bytes",
         [] {
             return testKey().first(31);
         }},
        {"33 bytes",
         []() -> QByteArray {
             return testKey() + 'x';
         }},
        {"unreadable settings",
         []() -> QByteArray {
             // A loader that throws another exception type is still reported as InvalidKey.
             throw std::runtime_error("settings file is malformed");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EncryptionKey key(c.loader);
        // Two uses show that the failure comes back each time and is not cached.
        for (int use = 0; use < 2; ++use) {
            try {
                (void)key.bytes();
                ADD_FAILURE() << "no error";
            } catch (const DocumentContainerError &error) {
                EXPECT_EQ(error.reason(), Reason::InvalidKey);
                const QString message = error.message();
                // The message must not leak the key in either hex or base64 form.
                EXPECT_FALSE(message.contains(QString::fromLatin1(testKey().toHex())));
                EXPECT_FALSE(message.contains(QString::fromLatin1(testKey().toBase64())));
            }
        }
    }
}

TEST(EncryptionKeyTest, AFailedLoadIsTriedAgainAtTheNextUse)
{
    int loads = 0;
    EncryptionKey key([&] { return ++loads == 1 ? QByteArray() : testKey(); });
    EXPECT_THROW((void)key.bytes(), DocumentContainerError);
    EXPECT_EQ(key.bytes(), testKey());
    // loads counts both calls because the failed result was not kept.
    EXPECT_EQ(loads, 2);
}

TEST(EncryptionKeyTest, ReadsTheDeploymentSettingsFile)
{
    using qv::deployment::DeploymentSettingsFile;
    QTemporaryDir dir;
    auto settings = DeploymentSettingsFile::createDefault();
    settings.documentKey = testKey();
    const QString good = dir.filePath(QStringLiteral("deployment.json"));
    ASSERT_TRUE(DeploymentSettingsFile::writeNew(good, settings));
    EXPECT_EQ(EncryptionKey(EncryptionKey::deploymentSettingsLoader(good)).bytes(), testKey());

    // A key of another length in the file, or no file at all, is an error at first use.
    QJsonObject json = DeploymentSettingsFile::toJson(settings);
    // The settings file stores the key as base64. A 24-byte key keeps the file well-formed but
    // gives a key of the wrong length.
    json.insert(QStringLiteral("documentKey"), QString::fromLatin1(testKey().first(24).toBase64()));
    const QString shortKey = dir.filePath(QStringLiteral("short.json"));
    writeFile(shortKey, QJsonDocument(json).toJson());
    for (const QString &path : {shortKey, dir.filePath(QStringLiteral("missing.json"))}) {
        SCOPED_TRACE(path.toStdString());
        EncryptionKey key(EncryptionKey::deploymentSettingsLoader(path));
        try {
            (void)key.bytes();
            ADD_FAILURE() << "no error";
        } catch (const DocumentContainerError &error) {
            EXPECT_EQ(error.reason(), Reason::InvalidKey);
            EXPECT_FALSE(error.message().contains(QString::fromLatin1(testKey().toBase64())));
        }
    }
}

} // namespace
