/*
 * Runs each parameterised store case against either the embedded stores in a temporary folder or
 * PostgreSQL stores in a new database of one shared cluster. SetUp checks the folder and, for
 * PostgreSQL, the cluster and a new database, then calls reopen. reopen drops and reopens the
 * document, account and object stores on the same data. openDocumentStore picks the store class
 * from the kind, and its target is a folder path or a connection string.
 */
#include "storekinds.h"

#include <QDir>
#include <backend/auth/authstore.h>
#include <backend/database/documentstore.h>
#include <backend/postgres/postgresaccountstore.h>
#include <backend/postgres/postgresdocumentstore.h>
#include <backend/postgres/postgresobjectstore.h>
#include <backend/storage/objectstore.h>

namespace qv::backend::testing {

qv::test::PostgresCluster &cluster()
{
    // A function-local static, so the cluster is built on the first call and shared by every test
    // in the executable.
    static qv::test::PostgresCluster instance;
    return instance;
}

std::string kindName(const ::testing::TestParamInfo<StoreKind> &info)
{
    // Gives each parameter a readable suffix in test names; any kind other than Postgres is named
    // Embedded.
    return info.param == StoreKind::Postgres ? "Postgres" : "Embedded";
}

std::unique_ptr<AbstractDocumentStore> openDocumentStore(StoreKind kind, const QString &target)
{
    if (kind == StoreKind::Postgres)
        return PostgresDocumentStore::open(target);
    return DocumentStore::open(target);
}

void StoreKindTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    if (isPostgres()) {
        ASSERT_TRUE(cluster().isRunning()) << cluster().error().toStdString();
        m_connection = cluster().createDatabase();
        ASSERT_FALSE(m_connection.isEmpty()) << cluster().error().toStdString();
    }
    reopen();
}

void StoreKindTest::reopen()
{
    // Both stores are released before new ones open, so the old handles close first, as on a
    // restart.
    m_documents.reset();
    m_accounts.reset();
    m_documents = openDocuments();
    m_accounts = openAccounts();
    // An ASSERT in a void function returns at once on failure, leaving m_objects as it was.
    ASSERT_TRUE(m_accounts);
    if (isPostgres())
        m_objects = PostgresObjectStore::open(m_connection);
    else
        m_objects = std::make_shared<const ObjectStore>(m_dir.path());
    ASSERT_TRUE(m_objects);
}

std::unique_ptr<AbstractDocumentStore> StoreKindTest::openDocuments() const
{
    return openDocumentStore(GetParam(), target());
}

std::unique_ptr<AbstractAccountStore> StoreKindTest::openAccounts() const
{
    QString error;
    std::unique_ptr<AbstractAccountStore> accounts;
    if (isPostgres())
        accounts = PostgresAccountStore::open(
            m_connection, QDir(m_dir.path()).filePath(QStringLiteral("session")), &error);
    else
        accounts = AuthStore::open(m_dir.path(), &error);
    // EXPECT rather than ASSERT, since ASSERT only works in functions returning void; the open
    // error is printed, and null is still returned to the caller.
    EXPECT_TRUE(accounts) << error.toStdString();
    return accounts;
}

QStringList StoreKindTest::ids(const QueryResult &result)
{
    QStringList list;
    for (const StoredDocument &document : result)
        list.append(document.id);
    return list;
}

} // namespace qv::backend::testing
