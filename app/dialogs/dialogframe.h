#pragma once

#include "dialogicon.h"

#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

/// The frame of a shared dialog: a title row (icon and title), a body and a row of buttons
/// at the bottom right, on lavender.
///
/// It lives as a child of a DialogBarrier over the calling window, so that a click beside it
/// or Escape closes it with Dismissed (QDialog::reject), the result "closed without an answer".
class DialogFrame : public QDialog
{
    Q_OBJECT

public:
    /// How the dialog was closed; the values are QDialog result codes.
    enum Outcome
    {
        Dismissed = QDialog::Rejected,
        Consented = QDialog::Accepted,
        Refused = 2
    };
    Q_ENUM(Outcome)

    DialogFrame(QWidget *parent, const DialogIcon &icon, const QString &title);

    QVBoxLayout *body() const { return m_body; }
    /// A button of the cancelling look that closes with Refused.
    QPushButton *addCancellingButton(const QString &text);
    /// A button of the consenting look; it closes with Consented unless closesDialog is false
    /// (the caller then decides on its clicked signal).
    QPushButton *addConsentingButton(const QString &text, bool closesDialog = true);

    QLabel *titleLabel() const { return m_title; }

private:
    QVBoxLayout *m_body;
    QHBoxLayout *m_buttons;
    QLabel *m_title;
};
