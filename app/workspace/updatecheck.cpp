/*
 * Decides whether a newer installer is published and, if the person goes ahead, downloads it and
 * ends the process. run reads the release record, compares its version with the build number in
 * the version asset through decide, and then shows an information dialog (mandatory) or a
 * confirmation with the days left (offered). goAhead picks a folder, fetches the installer through
 * the given downloader (download by default), saves it and calls the exit taken from the workspace
 * host. After an await, a dialog is shown only if stillShown still holds.
 */
#include "updatecheck.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <db_services/clock/clock.h>
#include <db_services/dbservices.h>
#include <dialogs/shareddialogs.h>
#include <localisation/assets.h>
#include <localisation/localisation.h>
#include <stdexcept>
#include <workspace/state/workscreenstate.h>
#include <workspace/state/workspacelog.h>

namespace {

// One day in microseconds, the unit of the timestamps' epoch count.
constexpr qint64 microsPerDay = 86'400'000'000;

QString key(const char *name)
{
    return translate(QLatin1String(name));
}

bool stillShown(const QPointer<WorkScreenState> &state)
{
    // Both must hold before a dialog is shown: the state still exists and reports itself as shown.
    return state && state->shown();
}

} // namespace

qint64 UpdateCheck::wholeDaysLeft(qv::Timestamp now, qv::Timestamp deadline)
{
    // Integer division truncates toward zero: 36 hours give 1, 23 hours give 0, and a deadline 12
    // hours past also gives 0.
    return (deadline.microsecondsSinceEpoch() - now.microsecondsSinceEpoch()) / microsPerDay;
}

UpdateCheck::Decision UpdateCheck::decide(const Quorvel &release, qint64 localBuild,
                                          qv::Timestamp now)
{
    if (release.version <= localBuild)
        return Decision::Current;
    // Less than one whole day left, a passed deadline included, makes the update mandatory even
    // when mustupdate is false.
    if (release.mustupdate || wholeDaysLeft(now, release.deadline) < 1)
        return Decision::Mandatory;
    return Decision::Offered;
}

qint64 UpdateCheck::localBuildNumber()
{
    QFile file(Assets::path(versionAsset()));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the version asset cannot be read");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw std::runtime_error("the version asset is not a JSON object");
    const QJsonValue number = document.object().value(QLatin1String("number"));
    // The number must be stored as a JSON string, for example "42", that parses as a whole number;
    // a JSON number is rejected.
    if (!number.isString())
        throw std::runtime_error("the version asset's number is not a text");
    bool ok = false;
    const qint64 value = number.toString().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error("the version asset's number is not an integer");
    return value;
}

QCoro::Task<std::optional<UpdateCheck::Response>> UpdateCheck::download(QUrl url)
{
    // The address comes from the database: only web addresses are fetched.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
        qCWarning(lcWorkspace) << "the installer address is no web address:" << url.scheme();
        co_return std::nullopt;
    }
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // This policy follows redirects, except one from HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // reply is declared after network, its parent, so it is destroyed first, because locals go in
    // reverse order of declaration.
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    co_await reply.get();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status attribute means no HTTP answer came. Any answered status, errors included, is
    // passed on for goAhead to judge.
    if (!status.isValid()) {
        qCWarning(lcWorkspace) << "the installer download failed:" << reply->errorString();
        co_return std::nullopt;
    }
    co_return Response{status.toInt(), reply->readAll()};
}

QCoro::Task<> UpdateCheck::run(QPointer<WorkScreenState> state, Downloader downloader)
{
    if (!state)
        co_return;
    const std::optional<Quorvel> release = co_await state->services->readGlobalTable();
    if (!release)
        co_return;
    // This is read only after a release record exists; if it throws, run ends and the error goes
    // to the caller.
    const qint64 localBuild = localBuildNumber();
    const qv::Timestamp now = Clock::now();
    const Decision decision = decide(*release, localBuild, now);
    qCInfo(lcWorkspace) << "update check: published" << release->version << "running" << localBuild;
    // The workspace may have gone while the record was read; then no dialog is shown.
    if (decision == Decision::Current || !stillShown(state))
        co_return;

    if (decision == Decision::Mandatory) {
        co_await SharedDialogs::infoDialog(state->context(), key("newUpdated"),
                                           key("newUpdateMessage"), DialogIcon::success());
    } else {
        const QString days = QString::number(wholeDaysLeft(now, release->deadline));
        const QString text = key("newVersionFirstHalf") + QLatin1Char(' ') + days +
                             QLatin1Char(' ') + key("newVersionSecondHalf");
        const std::optional<bool> answer =
            co_await SharedDialogs::confirmationDialog(state->context(), text);
        // A declined or dismissed confirmation (false or nothing) ends the check without a
        // download.
        if (answer != true)
            co_return;
    }
    if (!downloader)
        downloader = &UpdateCheck::download;
    co_await goAhead(state, *release, std::move(downloader));
}

QCoro::Task<> UpdateCheck::goAhead(QPointer<WorkScreenState> state, Quorvel release,
                                   Downloader downloader)
{
    if (!stillShown(state))
        co_return;
    // Once the user goes ahead the process ends, also when the workspace was left meanwhile
    // (signed out, the session ended): the exit is taken from the workspace now.
    const std::function<void(int)> exit = state->host()->processExit();
    const std::optional<QString> folder = co_await state->host()->pickFolder();
    if (folder) {
        const std::optional<Response> response = co_await downloader(QUrl(release.windows));
        // When no answer came, this returns without ending the process, unlike a cancelled folder
        // or a non-200 status.
        if (!response)
            co_return;
        if (response->status == 200) {
            // QSaveFile writes to a temporary file and replaces the target only on commit, so a
            // failed write leaves no partial installer under that name.
            QSaveFile file(*folder + QLatin1Char('/') + installerFileName());
            if (!file.open(QIODevice::WriteOnly) || file.write(response->body) < 0 ||
                !file.commit()) {
                qCWarning(lcWorkspace) << "the installer cannot be written:" << file.errorString();
                co_return;
            }
            if (stillShown(state))
                co_await SharedDialogs::infoDialog(state->context(), key("newUpdated"),
                                                   key("updateComplete"), DialogIcon::success());
        } else {
            qCWarning(lcWorkspace) << "the installer download answered" << response->status;
        }
    }
    // Reached after a cancelled folder, a non-200 answer or an installer that was written.
    exit(0);
}
