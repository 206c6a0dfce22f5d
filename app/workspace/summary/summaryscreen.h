#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <db_schema/qvcase.h>
#include <memory>

class QLabel;
class QPdfDocument;
class QPdfView;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QtSummaryPrompts;
class SummaryScreenState;

/// The case summary page: a purple bar titled "exportSummary" with a download button that
/// exports the archive, over an activity indicator until the report is built, then the report
/// in a PDF viewer (or a line saying why it could not be built).
class SummaryScreen : public QWidget
{
    Q_OBJECT

public:
    SummaryScreen(QVCase qvCase, QString userId, QString appDirectory, QWidget *parent = nullptr);
    ~SummaryScreen() override;

    SummaryScreenState *state() const { return m_state; }
    QToolButton *downloadButton() const { return m_download; }
    QToolButton *backButton() const { return m_back; }
    QPdfView *pdfView() const { return m_view; }
    QPdfDocument *pdfDocument() const { return m_document; }
    /// The page's body: the indicator, the viewer or the failure line.
    QWidget *currentBody() const;

signals:
    /// The back arrow was pressed; whoever showed the page takes it away.
    void closeRequested();

private:
    void rebuild();

    std::unique_ptr<QtSummaryPrompts> m_prompts;
    SummaryScreenState *m_state;
    QToolButton *m_back;
    QToolButton *m_download;
    QStackedWidget *m_body;
    QProgressBar *m_indicator;
    QLabel *m_failure;
    QPdfView *m_view;
    QPdfDocument *m_document;
    QBuffer m_reportDevice;
    bool m_reportLoaded = false;
};
