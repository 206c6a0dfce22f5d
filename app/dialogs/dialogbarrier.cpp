#include "dialogbarrier.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Wide enough for a sentence or two per line; narrower only on a small window.
constexpr int preferredWidth = 440;
} // namespace

DialogBarrier::DialogBarrier(QWidget *window)
    : QWidget(window)
    , m_window(window)
{
    setObjectName(QStringLiteral("dialogBarrier"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    qApp->installEventFilter(this);
    raise();
}

DialogBarrier::~DialogBarrier()
{
    qApp->removeEventFilter(this);
}

void DialogBarrier::setDialog(QDialog *dialog)
{
    m_dialog = dialog;
    // A message appearing under a field changes the dialog's height.
    dialog->installEventFilter(this);
    layOutDialog();
}

void DialogBarrier::layOutDialog()
{
    if (!m_dialog)
        return;
    const QSize limit = (size() - QSize(48, 48)).expandedTo(QSize(1, 1));
    QSize wanted = m_dialog->sizeHint().expandedTo(m_dialog->minimumSizeHint());
    wanted.setWidth(qBound(qMin(preferredWidth, m_dialog->maximumWidth()), wanted.width(),
                           m_dialog->maximumWidth()));
    wanted = wanted.boundedTo(limit);
    if (m_dialog->hasHeightForWidth())
        wanted.setHeight(qMin(limit.height(), m_dialog->heightForWidth(wanted.width())));
    const QPoint topLeft((width() - wanted.width()) / 2, (height() - wanted.height()) / 2);
    m_dialog->setGeometry(QRect(topLeft, wanted));
}

bool DialogBarrier::isInsideBarrier(QObject *object) const
{
    for (QObject *node = object; node; node = node->parent()) {
        if (qobject_cast<const DialogBarrier *>(node))
            return true;
    }
    return false;
}

bool DialogBarrier::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dialog) {
        if (event->type() == QEvent::LayoutRequest)
            layOutDialog();
        return false;
    }
    if (watched == m_window) {
        if (event->type() == QEvent::Resize) {
            setGeometry(m_window->rect());
            layOutDialog();
        } else if (event->type() == QEvent::ChildAdded) {
            raise();
        }
        return false;
    }
    // Modal over the window: its own widgets get no pointer or key input while the dialog is
    // open. Widgets of other barriers (a dialog opened from this one) are left alone.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window->window() || isInsideBarrier(watched))
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && m_dialog)
            m_dialog->reject();
        return true;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

void DialogBarrier::mousePressEvent(QMouseEvent *event)
{
    // Only presses on the shade itself arrive here: the dialog takes its own.
    event->accept();
    if (m_dialog && m_closesOnOutsideClick)
        m_dialog->reject();
}

void DialogBarrier::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 138));
}
