#pragma once

#include "dialogframe.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <memory>

class DialogBarrier;

/// Reports how a dialog ended: its finished code, or Dismissed when the dialog was destroyed
/// before it finished (its window closed under it), so that an awaiting caller always resumes.
class DialogWatch : public QObject
{
    Q_OBJECT

public:
    explicit DialogWatch(QDialog *dialog);

signals:
    void settled(int outcome);
};

/// One shared dialog from the call until it closes: the barrier over the calling window, the
/// frame in it, and the wait for its outcome. The barrier and everything in it are deleted
/// (later, never inside the click that closed it) when the session ends.
class DialogSession
{
public:
    DialogSession(QWidget *context, const DialogIcon &icon, const QString &title);
    ~DialogSession();
    DialogSession(const DialogSession &) = delete;
    DialogSession &operator=(const DialogSession &) = delete;

    DialogFrame *frame() const { return m_frame; }

    /// Shows the dialog (QDialog::open, never a nested event loop) and completes with its
    /// DialogFrame::Outcome once it is closed.
    QCoro::Task<int> run();

    /// The dialogs open at present, topmost last; what tests and screenshots look at.
    static QList<DialogFrame *> openDialogs();

private:
    QPointer<QWidget> m_holder;
    QPointer<DialogFrame> m_frame;
    std::unique_ptr<DialogWatch> m_watch;
};
