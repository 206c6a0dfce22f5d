/*
 * Shows a transient bar as a child of a window. show() dismisses any message already recorded on
 * the window, records the new one in a dynamic property of that window, then places and raises it.
 * The message sits at the bottom of the window, centred and at most 640 pixels wide, and moves up
 * above any visible control marked by keepClear(). An event filter on the window re-places it on
 * every resize. A single-shot timer or an action click calls dismiss(), which clears the property
 * only if it still names this message and then deletes the message later.
 */
#include "shortmessage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/connectguarded.h>

namespace {
// The window property that holds the message shown now, stored as a QObject pointer so that
// current() can cast it back.
const char *const currentProperty = "quorvelShortMessage";
const char *const keepClearProperty = "quorvelKeepClearOfShortMessages";
// Gap in pixels between the message and the window's sides, the window's bottom edge and any
// control kept clear.
constexpr int margin = 16;
constexpr int maxWidth = 640;
} // namespace

ShortMessage *ShortMessage::show(QWidget *context, const QString &text,
                                 std::chrono::milliseconds duration)
{
    // A null context shows nothing and returns nullptr, so callers must check the result before
    // calling setAction() on it.
    if (!context)
        return nullptr;
    QWidget *window = context->window();
    // One message per window: the old one is dismissed before the new one takes the property.
    if (ShortMessage *shown = current(window))
        shown->dismiss();
    auto *message = new ShortMessage(window, text, duration);
    window->setProperty(currentProperty, QVariant::fromValue(static_cast<QObject *>(message)));
    // Placed before showing so that it appears at its final geometry; raise() stacks it above the
    // window's other children.
    message->place();
    message->QWidget::show();
    message->raise();
    return message;
}

ShortMessage::ShortMessage(QWidget *window, const QString &text, std::chrono::milliseconds duration)
    : QWidget(window)
    , m_duration(duration)
{
    setObjectName(QStringLiteral("shortMessage"));
    // Without WA_StyledBackground a plain QWidget subclass would not paint the style sheet's
    // background colour and rounded border.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#shortMessage { background-color: %1; border-radius: 4px;"
                                 " }"
                                 " QLabel { color: %2; background: transparent; }"
                                 " QPushButton { color: %3; background: transparent;"
                                 " border: none; font-weight: 600; padding: 4px 8px; }")
                      .arg(BrandColours::purple().name(), BrandColours::accentGreen().name(),
                           BrandColours::actionYellow().name()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 12, 12);
    m_label = new QLabel(text, this);
    // Plain text, so that any markup in the message is shown as written.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(AppFonts::font(AppFonts::regularFamily(), 12.5));
    // Stretch factor 1 gives the label all spare width and leaves the action button at its natural
    // size on the right.
    layout->addWidget(m_label, 1);

    // The filter on the window lets eventFilter() follow the window's resizes.
    window->installEventFilter(this);
    m_timer.setSingleShot(true);
    // The duration counts from construction, so a later setAction() does not restart it.
    connectGuarded(&m_timer, &QTimer::timeout, this, &ShortMessage::dismiss);
    m_timer.start(m_duration);
}

void ShortMessage::setAction(const QString &text, std::function<void()> action)
{
    // The button is created on the first call only; later calls reuse it, so there is at most one
    // action button.
    if (!m_action) {
        m_action = new QPushButton(this);
        m_action->setCursor(Qt::PointingHandCursor);
        layout()->addWidget(m_action);
    }
    m_action->setText(text);
    // Drops the earlier click connection, so a second setAction() replaces the action instead of
    // adding a second one.
    m_action->disconnect();
    connectGuarded(m_action, &QPushButton::clicked, this, [this, action = std::move(action)] {
        // An empty std::function is skipped, but the click still dismisses the message.
        if (action)
            action();
        dismiss();
    });
    // Placed again because the button can change the height the layout needs.
    place();
}

QString ShortMessage::text() const
{
    return m_label->text();
}

ShortMessage *ShortMessage::current(const QWidget *window)
{
    if (!window)
        return nullptr;
    return qobject_cast<ShortMessage *>(window->property(currentProperty).value<QObject *>());
}

void ShortMessage::dismiss()
{
    m_timer.stop();
    // Clearing only when the property still names this message means that dismissing an older
    // message does not erase a newer one shown since.
    if (QWidget *window = parentWidget(); window && current(window) == this)
        window->setProperty(currentProperty, QVariant());
    hide();
    // deleteLater rather than delete, since dismiss() runs from the timer's or the button's
    // signal.
    deleteLater();
}

bool ShortMessage::eventFilter(QObject *watched, QEvent *event)
{
    // Returns false so that the window still receives every event, including the resize itself.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return false;
}

void ShortMessage::keepClear(QWidget *control)
{
    // Only marks the control; the mark takes effect at the next place() of a message on its
    // window.
    control->setProperty(keepClearProperty, true);
}

void ShortMessage::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    // Example: a 500-pixel-wide window gives width min(640, 468) = 468 and left (500 − 468) / 2 =
    // 16.
    const int width = qMin(maxWidth, window->width() - 2 * margin);
    // Uses the layout's height for that width when it offers one (the word-wrapped label does),
    // else the size hint's height.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    const int left = (window->width() - width) / 2;
    int bottom = window->height() - margin;
    // findChildren searches all descendants. Each marked, visible control that overlaps the
    // message's columns and whose top lies above the current bottom lifts the bottom to margin
    // pixels above it. Example: a window height of 800 gives a bottom of 784; a marked bar with
    // its top at 740 moves it to 724.
    for (const QWidget *control : window->findChildren<QWidget *>()) {
        if (!control->property(keepClearProperty).toBool() || !control->isVisible())
            continue;
        const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
        if (area.left() < left + width && area.right() >= left && area.top() < bottom)
            bottom = qMin(bottom, area.top() - margin);
    }
    setGeometry(left, bottom - height, width, height);
}
