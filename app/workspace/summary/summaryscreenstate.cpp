/*
 * Builds the case summary report and exports it, for a page that watches changed(). initState
 * starts buildReport, which reads the case's versions, drops drafts and awaits summarise for each
 * one; summarise in turn awaits the documents, the version users and one recipientName per
 * recipient, one after another. settle turns the bytes, or any exception, into a ReportOutcome
 * that sets the phase. savePdfToDisk needs that stored report; it collects the archive, asks for a
 * path through the prompts and writes the file, and a QPointer guards every resume against the
 * state's destruction.
 */
#include "summaryscreenstate.h"

#include "summaryexport.h"
#include "summarynames.h"
#include "summaryprompts.h"
#include "summaryreportwriter.h"
#include "summarytexts.h"
#include "versionsummary.h"

#include <QLoggingCategory>
#include <QPointer>
#include <db_schema/qvuser.h>
#include <db_schema/qvversiondocument.h>
#include <db_schema/qvversionuser.h>
#include <db_services/dbservices.h>
#include <db_services/serviceerror.h>
#include <localisation/localisation.h>

namespace {

Q_LOGGING_CATEGORY(lcSummary, "quorvel.workspace.summary")

/// The recipient's name as the report shows it. A user whose record is missing or cannot be
/// read still gets a line, so that the count stays right.
QCoro::Task<QString> recipientName(DBServices *services, QString userId)
{
    // If the read itself throws, nothing here catches it; the error passes through summarise and
    // buildReport to settle, and the whole report fails.
    auto reading = services->findOneById(QStringLiteral("users"), userId);
    const auto snapshot = co_await reading;
    if (snapshot && snapshot->exists()) {
        try {
            // Only a record that exists and parses gives a name: first name "A" and last name "B"
            // give "A B". A parse error falls through to the unknown line.
            const QVUser user = QVUser::fromJson(snapshot->data());
            co_return user.firstName + QLatin1Char(' ') + user.lastName;
        } catch (...) {
            qCWarning(lcSummary) << "a recipient's record cannot be read:" << currentErrorText();
        }
    }
    co_return SummaryTexts::unknownRecipient();
}

QCoro::Task<VersionSummary> summarise(DBServices *services, QVVersion version, QString userId)
{
    // The header fields are filled for every version; the two lists stay empty unless userId is
    // among the version's participants.
    VersionSummary summary{version.name, version.note, version.published, {}, {}};
    if (!version.participants.contains(userId))
        co_return summary;
    QCoro::Task<QList<QVVersionDocument>> listingDocuments =
        services->findManyVersionDocuments(version.versionId);
    const QList<QVVersionDocument> documents = co_await listingDocuments;
    for (const QVVersionDocument &document : documents)
        summary.documentLines.append({SummaryTexts::documentName(document.name, document.extension),
                                      SummaryTexts::statusText(document.status)});
    QCoro::Task<QList<QVVersionUser>> listingUsers =
        services->findManyVersionUsersByVersion(version.versionId);
    const QList<QVVersionUser> users = co_await listingUsers;
    // Senders are skipped, so only recipients get lines, one per remaining record in the listing's
    // order, each awaiting its own user read.
    for (const QVVersionUser &record : users) {
        if (record.sender)
            continue;
        QCoro::Task<QString> naming = recipientName(services, record.userId);
        const QString name = co_await naming;
        summary.recipientLines.append({name, SummaryTexts::statusText(record.status)});
    }
    co_return summary;
}

QCoro::Task<QByteArray> buildReport(DBServices *services, QVCase qvCase, QString userId)
{
    QCoro::Task<QList<QVVersion>> reading = services->findManyVersionsBycaseId(qvCase.caseId);
    QList<QVVersion> versions = co_await reading;
    // The list is sorted before drafts are dropped, so sent versions keep the order that
    // sortByPublished leaves.
    SummaryExport::sortByPublished(versions);
    QList<VersionSummary> summaries;
    for (const QVVersion &version : versions) {
        if (version.draft)
            continue;
        QCoro::Task<VersionSummary> summarising = summarise(services, version, userId);
        VersionSummary summary = co_await summarising;
        summaries.append(std::move(summary));
    }
    co_return SummaryReportWriter::write(qvCase.name, summaries);
}

/// The report or the text of its failure; nothing escapes to the caller.
struct ReportOutcome
{
    QByteArray bytes;
    QString failure;
};

QCoro::Task<ReportOutcome> settle(QCoro::Task<QByteArray> building)
{
    ReportOutcome outcome;
    try {
        QByteArray bytes = co_await building;
        outcome.bytes = std::move(bytes);
    } catch (...) {
        outcome.failure = currentErrorText();
    }
    // A build that returns no bytes without throwing also counts as a failure, so Ready always
    // comes with a non-empty report, and savePdfToDisk's empty check works as a wait for Ready.
    if (outcome.failure.isEmpty() && outcome.bytes.isEmpty())
        outcome.failure = QStringLiteral("The summary's PDF is empty.");
    co_return outcome;
}

} // namespace

SummaryScreenState::SummaryScreenState(QVCase qvCase, QString userId, QString appDirectory,
                                       SummaryPrompts *prompts, QObject *parent)
    : QObject(parent)
    , m_case(std::move(qvCase))
    , m_userId(std::move(userId))
    , m_appDirectory(std::move(appDirectory))
    , m_prompts(prompts)
    , m_services(&DBServices::instance())
{}

SummaryScreenState::~SummaryScreenState() = default;

void SummaryScreenState::initState()
{
    // The guard stops a second call from starting another build that would emit changed() again
    // later.
    if (m_started)
        return;
    m_started = true;
    // A report finished after the screen has gone is dropped with the state.
    QCoro::connect(settle(buildPdf()), this, [this](const ReportOutcome &outcome) {
        if (outcome.failure.isEmpty()) {
            m_report = outcome.bytes;
            m_phase = Phase::Ready;
        } else {
            qCWarning(lcSummary) << "the case summary cannot be built:" << outcome.failure;
            m_failure = outcome.failure;
            m_phase = Phase::Failed;
        }
        emit changed();
    });
}

QCoro::Task<QByteArray> SummaryScreenState::buildPdf() const
{
    return buildReport(m_services, m_case, m_userId);
}

void SummaryScreenState::setExporting(bool exporting)
{
    // Only a real change emits changed(), so a repeated value does not rebuild the page.
    if (m_exporting == exporting)
        return;
    m_exporting = exporting;
    emit changed();
}

QCoro::Task<> SummaryScreenState::savePdfToDisk()
{
    if (m_report.isEmpty() || m_exporting)
        co_return;
    // Any await below can resume after the state is destroyed, so from here on members are reached
    // only through self, after a null check.
    QPointer<SummaryScreenState> self(this);
    setExporting(true);
    const QString folder = SummaryNames::caseFolderName(m_case.name);
    QString failure;
    try {
        QCoro::Task<SummaryArchive> collecting =
            SummaryExport::collect(m_services, m_case, m_userId, m_appDirectory, m_report);
        SummaryArchive archive = co_await collecting;
        const QByteArray encoded = archive.encode();
        // When the state is gone, the encoded archive is dropped without any prompt.
        if (!self)
            co_return;
        const QString title = translate(QStringLiteral("export"));
        const QString defaultName = folder + QStringLiteral(".zip");
        QCoro::Task<std::optional<QString>> choosing =
            self->m_prompts->chooseSaveFile(title, defaultName, QStringLiteral("zip"));
        const std::optional<QString> path = co_await choosing;
        if (!self)
            co_return;
        // No path means the person cancelled the dialog, and nothing is written.
        if (!path) {
            self->m_prompts->showShortMessage(translate(QStringLiteral("exportCanceled")));
        } else {
            SummaryExport::write(*path, encoded);
            self->m_prompts->showShortMessage(translate(QStringLiteral("exportSuccess")));
        }
    } catch (...) {
        // Failures from collecting, encoding, prompting or writing all end here and become the
        // text of the message.
        failure = currentErrorText();
        qCWarning(lcSummary) << "the case summary export failed:" << failure;
    }
    // When the state is gone, neither the failure message nor the clearing of the busy mark
    // happens.
    if (!self)
        co_return;
    if (!failure.isEmpty())
        self->m_prompts->showShortMessage(QStringLiteral("export Failed: ") + failure);
    // Clearing the mark emits changed(), so the page is rebuilt with no export running.
    self->setExporting(false);
}
