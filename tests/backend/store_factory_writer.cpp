// A writer for the store parity cases that opens its store through StoreFactory in a program
// that does not link the PostgreSQL stores, as the application does: those come from the
// library StoreFactory loads.
//
// backend_store_factory_writer <embedded|postgres> <folder or connection> <document path>
//                              <field> <count>
//     sets field of the document to 1, 2, ..., count, one partial update each

#include <QCoreApplication>
#include <QTextStream>
#include <backend/database/databaseerror.h>
#include <backend/stores/storefactory.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 5) {
        QTextStream(stderr) << "usage: backend_store_factory_writer <embedded|postgres>"
                               " <folder or connection> <document path> <field> <count>\n";
        return 2;
    }
    qv::deployment::DeploymentSettings settings;
    settings.backendKind = args[0];
    (args[0] == settings.postgresBackendKind() ? settings.databaseConnection
                                               : settings.dataFolder) = args[1];
    try {
        const auto store = qv::backend::StoreFactory::documents(settings);
        const int count = args[4].toInt();
        for (int i = 1; i <= count; ++i)
            store->update(args[2], {{args[3], i}});
    } catch (const qv::backend::DatabaseError &error) {
        QTextStream(stderr) << error.message() << '\n';
        return 1;
    }
    return 0;
}
