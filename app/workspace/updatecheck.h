#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <db_schema/quorvel.h>
#include <functional>
#include <optional>
#include <value/timestamp.h>

class WorkScreenState;

/// Compares the running build with the published release record and offers or forces the
/// download of the new installer, once per sign-in.
///
/// Going ahead asks for a folder, downloads the installer into memory, writes it there as
/// "quorvelSetup.exe" and ends the process with code 0 (through the workspace host) - also
/// when the folder choice is cancelled or the server answers other than 200. A download that
/// fails without an answer, or a file that cannot be written, leaves the application running.
/// A version asset that cannot be read throws (the caller's error boundary reports it).
class UpdateCheck
{
public:
    /// The answer of the installer download; nothing when no answer came (no connection, a
    /// refused address).
    struct Response
    {
        int status = 0;
        QByteArray body;
    };
    using Downloader = std::function<QCoro::Task<std::optional<Response>>(QUrl url)>;

    enum class Decision
    {
        Current,  ///< the running build is the newest or newer
        Offered,  ///< a newer build exists; the user may decline
        Mandatory ///< a newer build must be installed now
    };

    static QString versionAsset() { return QStringLiteral("assets/json/version.json"); }
    static QString installerFileName() { return QStringLiteral("quorvelSetup.exe"); }

    /// The whole days from now to deadline, truncated toward zero.
    static qint64 wholeDaysLeft(qv::Timestamp now, qv::Timestamp deadline);
    static Decision decide(const Quorvel &release, qint64 localBuild, qv::Timestamp now);
    /// The build number of this build from the version asset. Throws std::runtime_error when
    /// the asset is missing, not JSON, its "number" is not a text or not an integer.
    static qint64 localBuildNumber();

    /// The download over HTTP(S) with the application's network access; nothing for an
    /// address of another scheme.
    static QCoro::Task<std::optional<Response>> download(QUrl url);

    /// Runs the check on the workspace of state; downloader defaults to download().
    static QCoro::Task<> run(QPointer<WorkScreenState> state, Downloader downloader = {});

private:
    static QCoro::Task<> goAhead(QPointer<WorkScreenState> state, Quorvel release,
                                 Downloader downloader);
};
