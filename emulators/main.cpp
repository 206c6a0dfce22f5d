// Runs the local payment back end and conversion service until interrupted.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <backend/database/documentstore.h>
#include <emulators/conversionservice.h>
#include <emulators/localservices.h>
#include <emulators/paymentbackend.h>
#include <emulators/serverdocumentstore.h>

namespace {

// Prints message to standard error behind the program's name and returns 1, so each caller can
// return the result as main's exit status.
int fail(const QString &message)
{
    QTextStream(stderr) << "quorvel-emulators: " << message << Qt::endl;
    return 1;
}

// Parses the named option as an unsigned number; text that is not a number, or a value above
// 65535, gives nullopt. Example: "8080" gives 8080, while "70000" and "-1" give nullopt.
std::optional<quint16> portOption(const QCommandLineParser &parser, const QString &name)
{
    bool ok = false;
    const uint port = parser.value(name).toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-emulators"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local payment back end and document conversion service on 127.0.0.1."));
    parser.addHelpOption();
    // This option has no default value; it is checked below together with --server.
    const QCommandLineOption dataFolder(QStringLiteral("data-folder"),
                                        QStringLiteral("The embedded backend's data folder."),
                                        QStringLiteral("folder"));
    // Defaults to "0", which portOption turns into port 0, so the listener picks a free port.
    const QCommandLineOption paymentPort(QStringLiteral("payment-port"),
                                         QStringLiteral("Payment back end port (0: any free)."),
                                         QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption conversionPort(
        QStringLiteral("conversion-port"), QStringLiteral("Conversion service port (0: any free)."),
        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption keyFile(
        QStringLiteral("conversion-key-file"),
        QStringLiteral("JSON file with the conversion service key as \"cloudconvert_api_key\"."),
        QStringLiteral("file"));
    // Defaults to 3000 ms; it is validated below as a non-negative integer.
    const QCommandLineOption customerDelay(
        QStringLiteral("customer-delay-ms"),
        QStringLiteral("Delay before a new account's customer record is written."),
        QStringLiteral("ms"), QStringLiteral("3000"));
    // May be repeated; each value is added as a free user only after the payment back end has
    // started.
    const QCommandLineOption freeUser(QStringLiteral("free-user"),
                                      QStringLiteral("List an e-mail address as a free user."),
                                      QStringLiteral("email"));
    const QCommandLineOption accountsKeyFile(
        QStringLiteral("accounts-key-file"),
        QStringLiteral("File holding the key that calls of /emulator/accounts must carry as "
                       "\"Authorization: Bearer <key>\"; without it that route refuses every "
                       "call."),
        QStringLiteral("file"));
    const QCommandLineOption server(
        QStringLiteral("server"),
        QStringLiteral("Keep the payment records on this quorvel-server (wss://...) instead of a "
                       "data folder; needs --service-credential-file."),
        QStringLiteral("url"));
    const QCommandLineOption serverCaFile(
        QStringLiteral("server-ca-file"),
        QStringLiteral("PEM file of the certificate authority of a server's private certificate."),
        QStringLiteral("file"));
    const QCommandLineOption credentialFile(
        QStringLiteral("service-credential-file"),
        QStringLiteral("File holding the server's service credential."), QStringLiteral("file"));
    parser.addOptions({dataFolder, paymentPort, conversionPort, keyFile, customerDelay, freeUser,
                       accountsKeyFile, server, serverCaFile, credentialFile});
    // process answers --help and rejects unknown options by exiting before any check below runs.
    parser.process(app);

    // Exactly one storage source is allowed: giving both --data-folder and --server fails, giving
    // neither fails, and so does a missing key file.
    if (parser.isSet(dataFolder) == parser.isSet(server) || !parser.isSet(keyFile))
        return fail(QStringLiteral(
            "--conversion-key-file and one of --data-folder and --server are required"));
    // names().constFirst() is the option's long name, the only name each of these options has.
    const auto payment = portOption(parser, paymentPort.names().constFirst());
    const auto conversion = portOption(parser, conversionPort.names().constFirst());
    bool delayOk = false;
    // The delay must parse as an int and not be negative; -5 and "abc" both fail here.
    const int delay = parser.value(customerDelay).toInt(&delayOk);
    if (!payment || !conversion || !delayOk || delay < 0)
        return fail(QStringLiteral("ports and the delay must be non-negative numbers"));

    QString error;
    // The key is checked before any store is opened or port bound, so a bad key file leaves
    // nothing running.
    const QByteArray key =
        qv::emulators::LocalServices::readConversionKey(parser.value(keyFile), &error);
    if (key.isEmpty())
        return fail(error);

    std::shared_ptr<qv::backend::AbstractDocumentStore> store;
    if (parser.isSet(server)) {
        const QUrl url(parser.value(server));
        // Only a valid wss address is accepted; any other scheme fails before the credential file
        // is read.
        if (!url.isValid() || url.scheme() != QLatin1String("wss"))
            return fail(QStringLiteral("--server must be a wss:// address"));
        QFile credential(parser.value(credentialFile));
        // When the option is unset its value is empty, and that file cannot be opened either, so
        // both cases get the same message.
        if (!parser.isSet(credentialFile) || !credential.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("--server needs a readable --service-credential-file"));
        qv::emulators::ServerDocumentStore::Options options;
        options.serverUrl = url;
        options.caFile = parser.value(serverCaFile);
        // Surrounding whitespace is trimmed, so a trailing newline in the file is not part of the
        // credential.
        options.credential = QString::fromUtf8(credential.readAll().trimmed());
        if (options.credential.isEmpty())
            return fail(QStringLiteral("%1 holds no credential").arg(credential.fileName()));
        store = std::make_shared<qv::emulators::ServerDocumentStore>(options);
    } else {
        try {
            // openShared reports failure by throwing DatabaseError, which becomes the exit message
            // here.
            store = qv::backend::DocumentStore::openShared(parser.value(dataFolder));
        } catch (const qv::backend::DatabaseError &databaseError) {
            return fail(databaseError.message());
        }
    }

    qv::emulators::PaymentBackendOptions paymentOptions;
    // Without --accounts-key-file, accountsKey stays empty and registerAccount refuses every call.
    if (parser.isSet(accountsKeyFile)) {
        QFile accountsKey(parser.value(accountsKeyFile));
        if (!accountsKey.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("cannot read %1").arg(accountsKey.fileName()));
        // Trimmed like the credential, so a trailing newline is not part of the key the
        // Authorization header must match.
        paymentOptions.accountsKey = accountsKey.readAll().trimmed();
        if (paymentOptions.accountsKey.isEmpty())
            return fail(QStringLiteral("%1 holds no key").arg(accountsKey.fileName()));
    }
    paymentOptions.port = *payment;
    paymentOptions.customerDelay = std::chrono::milliseconds(delay);
    // The payment back end shares the store; its start seeds plans before listening, so a store
    // failure comes back as error text.
    qv::emulators::PaymentBackend paymentBackend(store, paymentOptions);
    if (!paymentBackend.start(&error))
        return fail(error);
    try {
        // addFreeUser writes to the store and may throw; the first failure stops the program
        // before the conversion service starts.
        for (const QString &email : parser.values(freeUser))
            paymentBackend.addFreeUser(email);
    } catch (const qv::backend::DatabaseError &databaseError) {
        return fail(databaseError.message());
    }

    qv::emulators::ConversionServiceOptions conversionOptions;
    conversionOptions.port = *conversion;
    conversionOptions.apiKey = key;
    qv::emulators::ConversionService conversionService(conversionOptions);
    if (!conversionService.start(&error))
        return fail(error);

    using Function = qv::emulators::PaymentBackend::Function;
    // Each line pairs a setting name with an address this run serves, so with port 0 the output
    // shows the port actually bound.
    QTextStream out(stdout);
    out << "createSubscriptionUrl "
        << paymentBackend.functionUrl(Function::CreateSubscription).toString() << '\n'
        << "updateSubscriptionUrl "
        << paymentBackend.functionUrl(Function::UpdateSubscription).toString() << '\n'
        << "cancelSubscriptionUrl "
        << paymentBackend.functionUrl(Function::CancelSubscription).toString() << '\n'
        << "customerPortalUrl " << paymentBackend.functionUrl(Function::CustomerPortal).toString()
        << '\n'
        << "checkoutSuccessUrl " << paymentBackend.checkoutSuccessUrl().toString() << '\n'
        << "checkoutCancelUrl " << paymentBackend.checkoutCancelUrl().toString() << '\n'
        << "portalReturnUrl " << paymentBackend.portalReturnUrl().toString() << '\n'
        << "accountTrigger " << paymentBackend.baseUrl().toString() << "/emulator/accounts\n"
        << "conversionServiceUrl " << conversionService.baseUrl().toString() << Qt::endl;

    // Runs until it is killed: every record is its own transaction, so nothing is lost then.
    return app.exec();
}
