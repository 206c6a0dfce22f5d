// A second process for the store tests: writes to the data folder given on its command line.
//
// backend_database_writer <folder> <prefix> <count>
// For i in 0..count-1: sets "items/<prefix>-<i>" to {"n": i, "writer": prefix} and adds the
// field "<prefix>-<i>" to the existing document "shared/doc". Exits 0 when every write worked.

#include <QCoreApplication>
#include <QTextStream>
#include <backend/database/documentstore.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: backend_database_writer <folder> <prefix> <count>\n";
        return 2;
    }
    const QString prefix = args[2];
    const int count = args[3].toInt();
    try {
        const std::unique_ptr<qv::backend::DocumentStore> store =
            qv::backend::DocumentStore::open(args[1]);
        for (int i = 0; i < count; ++i) {
            const QString key = prefix + QLatin1Char('-') + QString::number(i);
            store->set(QStringLiteral("items/") + key,
                       {{QStringLiteral("n"), i}, {QStringLiteral("writer"), prefix}});
            store->update(QStringLiteral("shared/doc"), {{key, i}});
        }
    } catch (const qv::backend::DatabaseError &error) {
        QTextStream(stderr) << error.code() << ": " << error.message() << '\n';
        return 1;
    }
    return 0;
}
