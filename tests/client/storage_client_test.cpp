#include <QDir>
#include <QFile>
#include <backend/storage/objectstore.h>
#include <backendtestenvironment.h>
#include <client/core/backenderror.h>
#include <client/core/clientbinding.h>
#include <client/storage/storage.h>
#include <gtest/gtest.h>

using qv::client::BackendError;
using qv::client::Storage;
using qv::test::BackendTestEnvironment;

namespace {

template<typename T>
std::optional<BackendError> failureOf(QCoro::Task<T> task)
{
    try {
        BackendTestEnvironment::await(std::move(task));
    } catch (const BackendError &error) {
        return error;
    }
    return std::nullopt;
}

class StorageClientTest : public ::testing::Test
{
protected:
    QString scratch(const QString &name, const QByteArray &content = {}) const
    {
        const QString path = m_env.scratchPath(name);
        if (!content.isNull()) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(content);
        }
        return path;
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    BackendTestEnvironment m_env;
};

TEST_F(StorageClientTest, RoundTripThroughTheChannel)
{
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    const QString object = QStringLiteral("cases/c1/versions/v1/document.enc");
    Storage &storage = Storage::instance();
    BackendTestEnvironment::await(storage.putFile(object, scratch(QStringLiteral("in"), big)));
    BackendTestEnvironment::await(storage.writeToFile(object, scratch(QStringLiteral("out/copy"))));
    EXPECT_EQ(contentOf(scratch(QStringLiteral("out/copy"))), big);
    EXPECT_TRUE(qv::backend::ObjectStore(m_env.dataFolder()).exists(object));

    BackendTestEnvironment::await(storage.deleteObject(object));
    const auto again = failureOf(storage.deleteObject(object));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(),
              QStringLiteral("[storage/object-not-found] No object exists at the desired "
                             "reference."));
    const auto download = failureOf(storage.writeToFile(object, scratch(QStringLiteral("none"))));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->code(), QStringLiteral("object-not-found"));
    EXPECT_FALSE(QFile::exists(scratch(QStringLiteral("none"))));
}

TEST_F(StorageClientTest, RefusedNamesThroughTheChannel)
{
    const QString payload = scratch(QStringLiteral("payload"), "secret");
    for (const QString &name : {QStringLiteral("../escape"), QStringLiteral("/abs"),
                                QStringLiteral("a\\b"), QString(), QStringLiteral("a//b")}) {
        SCOPED_TRACE(name.toStdString());
        const auto error = failureOf(Storage::instance().putFile(name, payload));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->plugin(), QStringLiteral("storage"));
        EXPECT_EQ(error->code(), QStringLiteral("invalid-argument"));
    }
    EXPECT_FALSE(QFile::exists(QDir(m_env.dataFolder()).filePath(QStringLiteral("../escape"))));
    EXPECT_FALSE(QFile::exists(QDir(m_env.dataFolder()).filePath(QStringLiteral("escape"))));
}

TEST_F(StorageClientTest, SwitchesMakeChosenCallsFail)
{
    const QString payload = scratch(QStringLiteral("p"), "data");
    m_env.faultSwitches().failAlways(QStringLiteral("storage/putFile"),
                                     QStringLiteral("retry-limit-exceeded"),
                                     QStringLiteral("Max retry time for operation exceeded."));
    for (int i = 0; i < 2; ++i) {
        const auto error = failureOf(Storage::instance().putFile(QStringLiteral("x/y"), payload));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QStringLiteral("retry-limit-exceeded"));
    }
    m_env.faultSwitches().clear();
    BackendTestEnvironment::await(Storage::instance().putFile(QStringLiteral("x/y"), payload));

    m_env.faultSwitches().failNext(QStringLiteral("storage/deleteObject"),
                                   QStringLiteral("unauthorized"), {}, 1, QStringLiteral("x/y"));
    EXPECT_TRUE(failureOf(Storage::instance().deleteObject(QStringLiteral("x/y"))));
    BackendTestEnvironment::await(Storage::instance().deleteObject(QStringLiteral("x/y")));
}

TEST(StorageBeforeInitialisationTest, CallsFailWithNoApp)
{
    BackendTestEnvironment::Options options;
    options.initializeApp = false;
    BackendTestEnvironment env(options);
    const auto error = failureOf(Storage::instance().deleteObject(QStringLiteral("a")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), QStringLiteral("no-app"));
}

TEST_F(StorageClientTest, WithoutAMessengerCallsAreUnavailable)
{
    qv::client::ClientBinding::setMessenger(nullptr);
    const auto error = failureOf(Storage::instance().deleteObject(QStringLiteral("a")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(),
              QStringLiteral("[storage/unavailable] The storage service is not available."));
}

} // namespace
