// Runs the parity cases against both kinds of store on one throwaway PostgreSQL cluster, or,
// started with --update, serves as the writer in another process.
//
//   backend_store_parity_tests --update <embedded|postgres> <folder or connection>
//                              <document path> <field> <count>
//       sets field of the document to 1, 2, ..., count, one partial update each

#include "storekinds.h"

#include <QCoreApplication>
#include <QStringList>
#include <backend/database/databaseerror.h>
#include <cstdio>

namespace {

using qv::backend::testing::StoreKind;

int runUpdates(const QStringList &args)
{
    const StoreKind kind =
        args[0] == QLatin1String("postgres") ? StoreKind::Postgres : StoreKind::Embedded;
    try {
        const auto store = qv::backend::testing::openDocumentStore(kind, args[1]);
        const int count = args[4].toInt();
        for (int i = 1; i <= count; ++i)
            store->update(args[2], {{args[3], i}});
    } catch (const qv::backend::DatabaseError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 6 && args[0] == QLatin1String("--update"))
        return runUpdates(args.mid(1));

    ::testing::InitGoogleTest(&argc, argv);
    // One cluster for every case of this executable; each case takes a database of its own.
    if (!qv::backend::testing::cluster().start())
        std::fprintf(stderr, "PostgreSQL cluster: %s\n",
                     qPrintable(qv::backend::testing::cluster().error()));
    const int result = RUN_ALL_TESTS();
    qv::backend::testing::cluster().stop();
    return result;
}
