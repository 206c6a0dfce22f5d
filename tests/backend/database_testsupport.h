#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <backend/database/documentstore.h>
#include <gtest/gtest.h>

namespace qv::backend::testing {

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "backend_database_tests";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Lets everything already queued run, without waiting for timers further away.
inline void drainEvents()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

/// A store in a fresh temporary data folder.
class StoreTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store = DocumentStore::open(m_dir.path());
    }

    // Runs the event loop until done() holds or a generous bound passes.
    template<typename Pred>
    static bool spinUntil(Pred done, int boundMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < boundMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }

    static void drain() { drainEvents(); }

    static QStringList ids(const QueryResult &result)
    {
        QStringList list;
        for (const StoredDocument &document : result)
            list.append(document.id);
        return list;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<DocumentStore> m_store;
};

} // namespace qv::backend::testing
