#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

/// A short message floating at the bottom of a window (a snack bar): brand purple with accent
/// green text, an optional action in yellow, gone after its duration.
///
/// A new message on the same window replaces the one shown. The message belongs to the window
/// and is deleted when it goes.
class ShortMessage : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultDuration{4000};

    /// Shows text at the bottom of context's window for duration.
    static ShortMessage *show(QWidget *context, const QString &text,
                              std::chrono::milliseconds duration = defaultDuration);

    /// Adds an action button; a click runs action and closes the message.
    void setAction(const QString &text, std::function<void()> action);

    QString text() const;
    std::chrono::milliseconds duration() const { return m_duration; }
    /// The message shown on window at present, if any.
    static ShortMessage *current(const QWidget *window);

    /// Ends the message now (as its timer does).
    void dismiss();

    /// Keeps the messages shown over control's window above control (a bar at the bottom of
    /// the window), so that they never cover it.
    static void keepClear(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ShortMessage(QWidget *window, const QString &text, std::chrono::milliseconds duration);
    void place();

    QLabel *m_label;
    QPushButton *m_action = nullptr;
    QTimer m_timer;
    std::chrono::milliseconds m_duration;
};
