#pragma once

#include "comparisonoutcome.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QProgressBar;
class QStackedWidget;
class QTextBrowser;
class QToolButton;

/// The frame every comparison screen shares: a purple app bar with the back control and the
/// logo in its middle, and a body that shows the comparison's progress: an activity
/// indicator while it runs, "Error: " and the error's text when it failed, "noData" when it
/// ended without a result, and otherwise the heading over the scrolling coloured text.
class ComparisonScreenFrame : public QWidget
{
    Q_OBJECT

public:
    enum class Body
    {
        Running,
        Failed,
        NoData,
        Comparison,
    };

    Body body() const { return m_bodyKind; }
    QToolButton *backButton() const { return m_back; }
    QLabel *logo() const { return m_logo; }
    /// The centred line of an error or of "noData".
    QLabel *messageLabel() const { return m_message; }
    QLabel *headingLabel() const { return m_heading; }
    QTextBrowser *textView() const { return m_text; }

    /// Shows how the computation ended.
    void showOutcome(const ComparisonOutcome &outcome);

signals:
    /// The back control was pressed; whoever pushed the screen takes it away.
    void closeRequested();
    /// The body left the activity indicator.
    void comparisonShown();

protected:
    explicit ComparisonScreenFrame(QWidget *parent);
    /// Shows the indicator until the computation completes, unless the screen is gone first.
    void start(QCoro::Task<ComparisonOutcome> computation);

private:
    Body m_bodyKind = Body::Running;
    QToolButton *m_back;
    QLabel *m_logo;
    QStackedWidget *m_stack;
    QWidget *m_runningPage;
    QProgressBar *m_indicator;
    QLabel *m_message;
    QWidget *m_comparisonPage;
    QLabel *m_heading;
    QTextBrowser *m_text;
};
