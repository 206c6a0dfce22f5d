#include "dialogsession.h"

#include "dialogbarrier.h"

#include <QApplication>
#include <QCoroSignal>

namespace {

QList<QPointer<DialogFrame>> &openFrames()
{
    static QList<QPointer<DialogFrame>> frames;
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
    connect(dialog, &QObject::destroyed, this, [this] { emit settled(DialogFrame::Dismissed); });
}

DialogSession::DialogSession(QWidget *context, const DialogIcon &icon, const QString &title)
{
    if (QWidget *window = hostWindow(context)) {
        auto *barrier = new DialogBarrier(window);
        m_holder = barrier;
        m_frame = new DialogFrame(barrier, icon, title);
        barrier->setDialog(m_frame);
    } else {
        // Nothing on screen to lie over: an ordinary dialog window of its own.
        m_frame = new DialogFrame(nullptr, icon, title);
        m_frame->setWindowFlags(Qt::Dialog);
        m_holder = m_frame;
    }
    m_watch = std::make_unique<DialogWatch>(m_frame);
    openFrames().append(m_frame);
}

DialogSession::~DialogSession()
{
    openFrames().removeAll(m_frame);
    openFrames().removeAll(nullptr);
    m_watch.reset();
    if (m_holder) {
        m_holder->hide();
        m_holder->deleteLater();
    }
}

QCoro::Task<int> DialogSession::run()
{
    if (!m_frame)
        co_return DialogFrame::Dismissed;
    if (auto *barrier = qobject_cast<DialogBarrier *>(m_holder.data())) {
        barrier->layOutDialog();
        barrier->show();
        barrier->raise();
    }
    m_frame->open();
    if (auto *barrier = qobject_cast<DialogBarrier *>(m_holder.data()))
        barrier->layOutDialog();
    m_frame->setFocus(Qt::OtherFocusReason);
    const int outcome = co_await qCoro(m_watch.get(), &DialogWatch::settled);
    co_return outcome;
}

QList<DialogFrame *> DialogSession::openDialogs()
{
    QList<DialogFrame *> frames;
    for (const QPointer<DialogFrame> &frame : openFrames()) {
        if (frame)
            frames.append(frame);
    }
    return frames;
}
