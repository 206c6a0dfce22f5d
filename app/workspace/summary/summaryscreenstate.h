#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <db_schema/qvcase.h>

class DBServices;
class SummaryPrompts;

/// What the case summary screen shows and does, without a window: the report of one case,
/// built once when the state is set up, and its export with the documents as a ZIP archive.
///
/// The state reads through the DBServices singleton, taken when it is made, and asks through
/// prompts (not owned; it must outlive the state). Operations that resume after the state is
/// gone do nothing visible.
class SummaryScreenState : public QObject
{
    Q_OBJECT

public:
    enum class Phase
    {
        /// The report is being built; the page shows an activity indicator.
        Building,
        /// report() holds the PDF.
        Ready,
        /// The report could not be built; failureText() says why.
        Failed
    };

    /// The case of the report, the signed-in user's id and the root of the document cache.
    SummaryScreenState(QVCase qvCase, QString userId, QString appDirectory, SummaryPrompts *prompts,
                       QObject *parent = nullptr);
    ~SummaryScreenState() override;

    /// Starts building the report (once; later calls do nothing). When it is done the state
    /// stores the bytes, or the failure, and emits changed().
    void initState();

    /// The report's PDF for the versions as they are now: every sent version, oldest first,
    /// with its recipients and documents when the user took part in it. Throws when the PDF
    /// cannot be written.
    QCoro::Task<QByteArray> buildPdf() const;

    /// Saves the report and the user's added and modified documents as one ZIP archive where
    /// the person chooses, and says how it went in a short message. Does nothing until the
    /// report is ready or while an export runs. Never throws.
    QCoro::Task<> savePdfToDisk();

    Phase phase() const { return m_phase; }
    const QByteArray &report() const { return m_report; }
    QString failureText() const { return m_failure; }
    bool isExporting() const { return m_exporting; }

    const QVCase &qvCase() const { return m_case; }
    const QString &userId() const { return m_userId; }
    const QString &appDirectory() const { return m_appDirectory; }

signals:
    /// The phase or the export's busy mark changed; the page is to be built anew.
    void changed();

private:
    void setExporting(bool exporting);

    QVCase m_case;
    QString m_userId;
    QString m_appDirectory;
    SummaryPrompts *m_prompts;
    DBServices *m_services;
    bool m_started = false;
    bool m_exporting = false;
    Phase m_phase = Phase::Building;
    QByteArray m_report;
    QString m_failure;
};
