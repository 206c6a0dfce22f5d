#pragma once

#include <QCoroTask>
#include <QDialog>

class QPushButton;
class QTextBrowser;

/// The licence agreement: the licence text in a scrollable box, "Decline" and "Accept". It
/// is modal over the calling window and not closed by a click beside it; Escape declines.
class LicenseDialog : public QDialog
{
    Q_OBJECT

public:
    LicenseDialog(const QString &text, QWidget *parent = nullptr);

    QTextBrowser *textBox() const { return m_text; }
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *declineButton() const { return m_decline; }

    /// Shows the dialog over context's window and completes with true for "Accept", false
    /// for "Decline", Escape, or the window going away.
    static QCoro::Task<bool> ask(QWidget *context, QString text);
    /// The licence dialog open now, if any; what tests and screenshots look at.
    static LicenseDialog *openDialog();

private:
    QTextBrowser *m_text;
    QPushButton *m_accept;
    QPushButton *m_decline;
};
