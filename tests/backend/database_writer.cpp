// A second process for the store tests: writes to the data folder given on its command line.
//
// backend_database_writer <folder> <prefix> <count>
// For i in 0..count-1: sets "items/<prefix>-<i>" to {"n": i, "writer": prefix} and adds the
// field "<prefix>-<i>" to the existing document "shared/doc". Exits 0 when every write worked.
//
// backend_database_writer <folder> <prefix> <count> <documents>
// For i in 0..count-1: adds the field "<prefix>-<i>" to the existing document
// "shared/doc<i % documents>", going on after a failed update. Prints "failed <n>" and exits 0
// when every update worked.

#include <QCoreApplication>
#include <QTextStream>
#include <backend/database/documentstore.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) {
        QTextStream(stderr) << "usage: backend_database_writer <folder> <prefix> <count>"
                               " [<documents>]\n";
        return 2;
    }
    const QString prefix = args[2];
    const int count = args[3].toInt();
    const int documents = args.size() == 5 ? args[4].toInt() : 0;
    int failed = 0;
    try {
        const std::unique_ptr<qv::backend::DocumentStore> store =
            qv::backend::DocumentStore::open(args[1]);
        for (int i = 0; i < count; ++i) {
            const QString key = prefix + QLatin1Char('-') + QString::number(i);
            if (documents == 0) {
                store->set(QStringLiteral("items/") + key,
                           {{QStringLiteral("n"), i}, {QStringLiteral("writer"), prefix}});
                store->update(QStringLiteral("shared/doc"), {{key, i}});
                continue;
            }
            try {
                store->update(QStringLiteral("shared/doc") + QString::number(i % documents),
                              {{key, i}});
            } catch (const qv::backend::DatabaseError &error) {
                if (failed++ == 0)
                    QTextStream(stderr) << error.code() << ": " << error.message() << '\n';
            }
        }
    } catch (const qv::backend::DatabaseError &error) {
        QTextStream(stderr) << error.code() << ": " << error.message() << '\n';
        return 1;
    }
    if (documents > 0)
        QTextStream(stdout) << "failed " << failed << '\n';
    return failed == 0 ? 0 : 1;
}
