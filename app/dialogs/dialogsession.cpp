#include "dialogsession.h"

#include "dialogbarrier.h"

#include <QApplication>
#include <QCoroSignal>
#include <widgets/connectguarded.h>

namespace {

QList<QPointer<QDialog>> &openFrames()
{
    static QList<QPointer<QDialog>> frames;
    return frames;
}

// The window a dialog lies over: the calling screen's, else the active one.
QWidget *hostWindow(QWidget *context)
{
    if (context)
        return context->window();
    return QApplication::activeWindow();
}

} // namespace

DialogWatch::DialogWatch(QDialog *dialog)
{
    connect(dialog, &QDialog::finished, this, &DialogWatch::settled);
    connectGuarded(dialog, &QObject::destroyed, this,
                   [this] { emit settled(DialogFrame::Dismissed); });
}

DialogSession::DialogSession(QWidget *context, const DialogIcon &icon, const QString &title)
    : DialogSession(
          context, [&](QWidget *parent) { return new DialogFrame(parent, icon, title); }, true)
{}

DialogSession::DialogSession(QWidget *context,
                             const std::function<QDialog *(QWidget *parent)> &make,
                             bool closesOnOutsideClick)
    : m_context(context)
{
    m_focus.remember(QApplication::focusWidget());
    if (QWidget *window = hostWindow(context)) {
        auto *barrier = new DialogBarrier(window);
        barrier->setClosesOnOutsideClick(closesOnOutsideClick);
        m_holder = barrier;
        m_dialog = make(barrier);
        m_dialog->setWindowFlags(Qt::Widget);
        barrier->setDialog(m_dialog);
    } else {
        // Nothing on screen to lie over: an ordinary dialog window of its own.
        m_dialog = make(nullptr);
        m_dialog->setWindowFlags(Qt::Dialog);
        m_holder = m_dialog;
    }
    m_watch = std::make_unique<DialogWatch>(m_dialog);
    openFrames().append(m_dialog);
}

DialogSession::~DialogSession()
{
    openFrames().removeAll(m_dialog);
    openFrames().removeAll(nullptr);
    m_watch.reset();
    if (m_holder) {
        m_holder->hide();
        m_holder->deleteLater();
    }
    // The toolkit has already moved the focus on from the closed dialog to whatever comes next
    // in the window, often a field of the screen underneath. A caller that wants it elsewhere
    // (the first field in error) sets it after this.
    m_focus.restore(m_context);
}

QCoro::Task<int> DialogSession::run()
{
    if (!m_dialog)
        co_return DialogFrame::Dismissed;
    if (auto *barrier = qobject_cast<DialogBarrier *>(m_holder.data())) {
        barrier->layOutDialog();
        barrier->show();
        barrier->raise();
    }
    m_dialog->open();
    if (auto *barrier = qobject_cast<DialogBarrier *>(m_holder.data()))
        barrier->layOutDialog();
    m_dialog->setFocus(Qt::OtherFocusReason);
    const int outcome = co_await qCoro(m_watch.get(), &DialogWatch::settled);
    co_return outcome;
}

QList<DialogFrame *> DialogSession::openDialogs()
{
    QList<DialogFrame *> frames;
    for (const QPointer<QDialog> &dialog : openFrames()) {
        if (auto *frame = qobject_cast<DialogFrame *>(dialog.data()))
            frames.append(frame);
    }
    return frames;
}
