#pragma once

#include "dialogframe.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <widgets/focusreturn.h>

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
///
/// While the dialog is open it has the keyboard; when the session ends the focus goes back to
/// the widget that had it before (or into the calling screen when that widget has gone).
class DialogSession
{
public:
    DialogSession(QWidget *context, const DialogIcon &icon, const QString &title);
    /// Another dialog shown the same way: make builds it with the parent it must have (the
    /// barrier; nullptr without a window). A click beside it closes it only when
    /// closesOnOutsideClick holds.
    DialogSession(QWidget *context, const std::function<QDialog *(QWidget *parent)> &make,
                  bool closesOnOutsideClick);
    ~DialogSession();
    DialogSession(const DialogSession &) = delete;
    DialogSession &operator=(const DialogSession &) = delete;

    /// The shared dialog's frame; nullptr for a dialog of another kind.
    DialogFrame *frame() const { return qobject_cast<DialogFrame *>(m_dialog.data()); }
    QDialog *dialog() const { return m_dialog; }

    /// Shows the dialog (QDialog::open, never a nested event loop) and completes with its
    /// DialogFrame::Outcome once it is closed.
    QCoro::Task<int> run();

    /// The dialogs open at present, topmost last; what tests and screenshots look at.
    static QList<DialogFrame *> openDialogs();

private:
    QPointer<QWidget> m_holder;
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_context;
    std::unique_ptr<DialogWatch> m_watch;
    FocusReturn m_focus;
};
