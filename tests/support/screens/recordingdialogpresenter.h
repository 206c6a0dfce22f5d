#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QWidget>
#include <dialogs/dialogpresenter.h>
#include <dialogs/shareddialogs.h>
#include <optional>

/// A dialog layer for screen tests: records every dialog a screen asks for and answers from a
/// script instead of showing anything.
///
/// Answers are taken in order per kind of dialog; a dialog without a scripted answer is
/// closed without one (nothing). While holding, every dialog stays open until release(), so
/// a test can look at what the screen does while it waits.
class RecordingDialogPresenter : public QObject, public DialogPresenter
{
    Q_OBJECT

public:
    enum class Kind
    {
        Info,
        Confirmation,
        Input,
        VersionNote
    };

    struct Call
    {
        Kind kind;
        QPointer<QWidget> context;
        QString title;       // info and input; "pleaseConfirm"'s text is the presenter's own
        QString text;        // info text, confirmation message, version note
        QString label;       // input
        QString initialText; // input
        DialogIcon icon;
    };

    /// Installs itself for SharedDialogs while it lives.
    RecordingDialogPresenter();
    ~RecordingDialogPresenter() override;

    void answerConfirmation(std::optional<bool> answer) { m_confirmations.enqueue(answer); }
    void answerInput(std::optional<QString> answer) { m_inputs.enqueue(std::move(answer)); }
    void answerVersionNote(std::optional<QString> answer) { m_notes.enqueue(std::move(answer)); }

    void setHolding(bool holding) { m_holding = holding; }
    /// Closes every held dialog with its answer.
    void release();
    int openCount() const { return m_open; }

    const QList<Call> &calls() const { return m_calls; }
    QList<Kind> kinds() const;
    void clear() { m_calls.clear(); }

    QCoro::Task<> info(QWidget *context, QString title, QString text, DialogIcon icon) override;
    QCoro::Task<std::optional<bool>> confirmation(QWidget *context, QString message) override;
    QCoro::Task<std::optional<QString>> input(QWidget *context, QString title, QString label,
                                              QString initialText) override;
    QCoro::Task<std::optional<QString>> versionNote(QWidget *context, QString note) override;

signals:
    void released();

private:
    QCoro::Task<> waitWhileHolding();

    QList<Call> m_calls;
    QQueue<std::optional<bool>> m_confirmations;
    QQueue<std::optional<QString>> m_inputs;
    QQueue<std::optional<QString>> m_notes;
    bool m_holding = false;
    int m_open = 0;
};
