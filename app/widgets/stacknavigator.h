#pragma once

#include "navigator.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <widgets/focusreturn.h>

/// The navigation stack over a QStackedWidget (the application root's).
///
/// The screen on top has the keyboard: a screen that comes on top gets the focus on its first
/// field or control, and one that becomes the top again when the screens above it go gets it
/// back where it was.
class StackNavigator : public QObject, public Navigator
{
    Q_OBJECT

public:
    /// stack is not owned; the navigator is deleted with it when it has no other parent.
    explicit StackNavigator(QStackedWidget *stack, QObject *parent = nullptr);

    void push(std::unique_ptr<QWidget> screen) override;
    void replace(QWidget *current, std::unique_ptr<QWidget> screen) override;
    void pop(QWidget *current) override;
    void replaceAll(std::unique_ptr<QWidget> screen) override;
    bool contains(const QWidget *screen) const override;

    QStackedWidget *stack() const { return m_stack; }
    QWidget *current() const;
    int depth() const;

private:
    void remove(QWidget *screen);
    /// Notes where the focus is on the screen on top before another covers it.
    void rememberFocus();
    /// Gives the focus to the screen on top: where it was, else its first focusable widget.
    void focusTop();

    QPointer<QStackedWidget> m_stack;
    QHash<const QWidget *, FocusReturn> m_focus;
};
