#include "recordingdialogpresenter.h"

#include <QCoroSignal>

RecordingDialogPresenter::RecordingDialogPresenter()
{
    SharedDialogs::setPresenter(this);
}

RecordingDialogPresenter::~RecordingDialogPresenter()
{
    SharedDialogs::setPresenter(nullptr);
}

void RecordingDialogPresenter::release()
{
    emit released();
}

QList<RecordingDialogPresenter::Kind> RecordingDialogPresenter::kinds() const
{
    QList<Kind> kinds;
    for (const Call &call : m_calls)
        kinds.append(call.kind);
    return kinds;
}

QCoro::Task<> RecordingDialogPresenter::waitWhileHolding()
{
    ++m_open;
    if (m_holding)
        co_await qCoro(this, &RecordingDialogPresenter::released);
    --m_open;
}

QCoro::Task<> RecordingDialogPresenter::info(QWidget *context, QString title, QString text,
                                             DialogIcon icon)
{
    m_calls.append({Kind::Info, context, title, text, {}, {}, icon});
    co_await waitWhileHolding();
}

QCoro::Task<std::optional<bool>> RecordingDialogPresenter::confirmation(QWidget *context,
                                                                        QString message)
{
    m_calls.append({Kind::Confirmation, context, {}, message, {}, {}, DialogIcon::question()});
    const std::optional<bool> answer =
        m_confirmations.isEmpty() ? std::nullopt : m_confirmations.dequeue();
    co_await waitWhileHolding();
    co_return answer;
}

QCoro::Task<std::optional<QString>>
RecordingDialogPresenter::input(QWidget *context, QString title, QString label, QString initialText)
{
    m_calls.append({Kind::Input, context, title, {}, label, initialText, DialogIcon::input()});
    const std::optional<QString> answer = m_inputs.isEmpty() ? std::nullopt : m_inputs.dequeue();
    co_await waitWhileHolding();
    co_return answer;
}

QCoro::Task<std::optional<QString>> RecordingDialogPresenter::versionNote(QWidget *context,
                                                                          QString note)
{
    m_calls.append({Kind::VersionNote, context, {}, note, {}, {}, DialogIcon::input()});
    const std::optional<QString> answer = m_notes.isEmpty() ? std::nullopt : m_notes.dequeue();
    co_await waitWhileHolding();
    co_return answer;
}
