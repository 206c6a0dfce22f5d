#include "container_testsupport.h"

#include <db_services/container/documentcontainererror.h>
#include <db_services/container/encryptionkey.h>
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
             throw std::runtime_error("settings file is malformed");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EncryptionKey key(c.loader);
        for (int use = 0; use < 2; ++use) {
            try {
                (void)key.bytes();
                ADD_FAILURE() << "no error";
            } catch (const DocumentContainerError &error) {
                EXPECT_EQ(error.reason(), Reason::InvalidKey);
                const QString message = error.message();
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
    EXPECT_EQ(loads, 2);
}

} // namespace
