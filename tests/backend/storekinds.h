#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <backend/auth/abstractaccountstore.h>
#include <backend/database/abstractdocumentstore.h>
#include <backend/storage/abstractobjectstore.h>
#include <gtest/gtest.h>
#include <memory>
#include <postgrescluster.h>

namespace qv::backend::testing {

/// The two kinds of store that every parity case runs against.
enum class StoreKind
{
    Embedded,
    Postgres
};

/// The one PostgreSQL cluster of this test executable (started by main before the tests).
qv::test::PostgresCluster &cluster();

/// One set of stores of a kind on fresh data: a temporary data folder and, for PostgreSQL, a
/// new database of the cluster. reopen() opens new stores on the same data, as a restart does.
class StoreKindTest : public ::testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override;
    void reopen();
    /// Another document store on the same data, with a connection of its own.
    std::unique_ptr<AbstractDocumentStore> openDocuments() const;
    std::unique_ptr<AbstractAccountStore> openAccounts() const;

    bool isPostgres() const { return GetParam() == StoreKind::Postgres; }
    /// Where the data lives, for a writer in another process: a data folder or a connection
    /// string.
    QString target() const { return isPostgres() ? m_connection : m_dir.path(); }

    template<typename Pred>
    static bool spinUntil(Pred done, int boundMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < boundMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    }
    static QStringList ids(const QueryResult &result);

    QTemporaryDir m_dir;
    QString m_connection;
    std::unique_ptr<AbstractDocumentStore> m_documents;
    std::unique_ptr<AbstractAccountStore> m_accounts;
    std::shared_ptr<const AbstractObjectStore> m_objects;
};

std::string kindName(const ::testing::TestParamInfo<StoreKind> &info);

/// Opens a document store of kind on target (see StoreKindTest::target()).
std::unique_ptr<AbstractDocumentStore> openDocumentStore(StoreKind kind, const QString &target);

} // namespace qv::backend::testing
