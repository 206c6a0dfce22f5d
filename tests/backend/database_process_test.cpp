#include "database_testsupport.h"

#include <QProcess>

using namespace qv::backend;
using namespace qv::backend::testing;
using qv::ValueMap;

namespace {

class TwoProcessTest : public StoreTest
{
protected:
    void startWriter(QProcess &process, const QString &prefix, int count)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(QV_DATABASE_WRITER),
                      {m_dir.path(), prefix, QString::number(count)});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    static void expectSuccess(QProcess &process)
    {
        ASSERT_TRUE(spinUntil([&] { return process.state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
};

} // namespace

TEST_F(TwoProcessTest, LiveQuerySeesTheOtherProcessWrite)
{
    m_store->set(QStringLiteral("shared/doc"), {});
    QList<QueryResult> results;
    const auto live = m_store->subscribe(
        DocumentQuery(QStringLiteral("items")).whereEqualTo(QStringLiteral("writer"), "other"),
        [&](const QueryResult &result) { results.append(result); }, {});
    ASSERT_TRUE(spinUntil([&] { return results.size() == 1; }));
    EXPECT_TRUE(results[0].isEmpty());

    QProcess writer;
    startWriter(writer, QStringLiteral("other"), 1);
    expectSuccess(writer);
    ASSERT_TRUE(spinUntil([&] { return results.size() >= 2; }));
    EXPECT_EQ(ids(results.last()), QStringList{QStringLiteral("other-0")});
    EXPECT_EQ(results.last()[0].data,
              (ValueMap{{QStringLiteral("n"), 0}, {QStringLiteral("writer"), "other"}}));
}

TEST_F(TwoProcessTest, ConcurrentWritesFromBothProcessesAreAllKept)
{
    constexpr int count = 300;
    m_store->set(QStringLiteral("shared/doc"), {});
    QProcess writer;
    startWriter(writer, QStringLiteral("p2"), count);
    // The same writes as the other process, while it runs.
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("p1-") + QString::number(i);
        m_store->set(QStringLiteral("items/") + key, {{QStringLiteral("n"), i}});
        m_store->update(QStringLiteral("shared/doc"), {{key, i}});
    }
    expectSuccess(writer);

    EXPECT_EQ(m_store->query(DocumentQuery(QStringLiteral("items"))).size(), 2 * count);
    const ValueMap shared = m_store->get(QStringLiteral("shared/doc")).data;
    EXPECT_EQ(shared.size(), 2 * count);
    EXPECT_TRUE(shared.contains(QStringLiteral("p1-299")));
    EXPECT_TRUE(shared.contains(QStringLiteral("p2-299")));
}

// Several processes updating the same few documents at once: each update waits its turn,
// none fails and none is lost however long the others hold the lock.
TEST_F(TwoProcessTest, ContendedUpdatesFromSeveralProcessesAreAllKept)
{
    constexpr int processes = 6;
    constexpr int updates = 300;
    constexpr int documents = 2;
    for (int d = 0; d < documents; ++d)
        m_store->set(QStringLiteral("shared/doc") + QString::number(d), {});
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int p = 0; p < processes; ++p) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(QStringLiteral(QV_DATABASE_WRITER),
                              {m_dir.path(), QStringLiteral("w%1").arg(p), QString::number(updates),
                               QString::number(documents)});
        ASSERT_TRUE(writers.back()->waitForStarted(10000));
    }
    int failed = 0;
    for (const auto &writer : writers) {
        ASSERT_TRUE(spinUntil([&] { return writer->state() == QProcess::NotRunning; }, 300000));
        const QByteArray output = writer->readAllStandardOutput().trimmed();
        ASSERT_TRUE(output.startsWith("failed "))
            << output.toStdString() << writer->readAllStandardError().toStdString();
        failed += output.mid(7).toInt();
    }
    int survived = 0;
    for (int d = 0; d < documents; ++d)
        survived +=
            int(m_store->get(QStringLiteral("shared/doc") + QString::number(d)).data.size());
    const int tried = processes * updates;
    EXPECT_EQ(failed, 0) << "tried " << tried;
    EXPECT_EQ(tried - failed - survived, 0) << "lost of " << tried;
}
