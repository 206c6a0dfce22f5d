// quorvel-server: serves the backend's stores on PostgreSQL to remote clients.
#include "hostedbackend.h"
#include "quorvelserver.h"
#include "serversettings.h"
#include "shutdownsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-server"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves quorvel's documents, accounts and objects to its clients."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("settings"),
                                 QStringLiteral("The server settings file (JSON)."));
    parser.process(application);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    QString error;
    const auto settings =
        qv::server::ServerSettings::read(parser.positionalArguments().first(), &error);
    if (!settings) {
        std::fprintf(stderr, "quorvel-server: %s\n", qPrintable(error));
        return 1;
    }
    auto backend = qv::server::HostedBackend::open(*settings, &error);
    if (!backend) {
        std::fprintf(stderr, "quorvel-server: %s\n", qPrintable(error));
        return 1;
    }
    qv::server::QuorvelServer server(*settings, std::move(*backend));
    if (!server.start(&error)) {
        std::fprintf(stderr, "quorvel-server: %s\n", qPrintable(error));
        return 1;
    }
    qv::server::ShutdownSignals shutdown;
    QObject::connect(&shutdown, &qv::server::ShutdownSignals::requested, &application,
                     &QCoreApplication::quit);
    return application.exec();
}
