/*
 * A command-line tool on a backend data folder: "list" prints every outbox mail with its date,
 * recipient, subject, file name and links, and "verify <email>" marks that address's account
 * verified directly in the account store. main() checks the options and the folder before
 * dispatching; it exits with 2 on bad usage, 1 when the folder, store or account is missing or a
 * step fails, and 0 on success.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <backend/auth/authstore.h>
#include <backend/auth/mailoutbox.h>
#include <cstdio>

namespace {

int list(const QString &dataFolder, QTextStream &out)
{
    // A folder without an outbox gives an empty list, printed as such.
    const auto mails = qv::backend::MailOutbox(dataFolder).mails();
    if (mails.isEmpty())
        out << "The outbox is empty.\n";
    for (const auto &mail : mails) {
        out << mail.date.toString(Qt::ISODate) << "  " << mail.to << "  " << mail.subject << '\n'
            << "    " << QFileInfo(mail.filePath).fileName() << '\n';
        for (const QUrl &link : mail.links)
            out << "    " << link.toString(QUrl::FullyEncoded) << '\n';
    }
    return 0;
}

int verify(const QString &dataFolder, const QString &email, QTextStream &out, QTextStream &err)
{
    // A folder without accounts stays as it is: no store is created just to find nobody.
    if (!QFileInfo::exists(QDir(dataFolder).filePath(qv::backend::AuthStore::fileName()))) {
        err << "No accounts in " << dataFolder << ".\n";
        return 1;
    }
    QString error;
    const auto store = qv::backend::AuthStore::open(dataFolder, &error);
    if (!store) {
        err << error << '\n';
        return 1;
    }
    const auto account = store->accountByEmail(email);
    if (!account) {
        err << "No account uses " << email << ".\n";
        return 1;
    }
    if (const auto marked = store->markVerified(account->uid); !marked) {
        err << marked.failure().message << '\n';
        return 1;
    }
    // The stored address is printed, not the one typed, since the store keeps addresses in lower
    // case.
    out << account->email << " is verified.\n";
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvel-outbox"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the mails of the embedded backend's outbox and verifies addresses "
                       "without a browser."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data"), QStringLiteral("The backend's data folder."),
                      QStringLiteral("folder")});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("list | verify <email>"));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const QString dataFolder = parser.value(QStringLiteral("data"));
    // Both --data and a command are required; with either missing the help text goes to stderr.
    if (dataFolder.isEmpty() || args.isEmpty()) {
        err << parser.helpText();
        return 2;
    }
    if (!QFileInfo(dataFolder).isDir()) {
        err << "No data folder at " << dataFolder << ".\n";
        return 1;
    }
    // Each command takes an exact number of arguments; any other count or word falls through to
    // the help text.
    if (args.first() == QLatin1String("list") && args.size() == 1)
        return list(dataFolder, out);
    if (args.first() == QLatin1String("verify") && args.size() == 2)
        return verify(dataFolder, args.at(1), out, err);
    err << parser.helpText();
    return 2;
}
