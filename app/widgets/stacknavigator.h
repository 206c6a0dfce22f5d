#pragma once

#include "navigator.h"

#include <QObject>
#include <QPointer>
#include <QStackedWidget>

/// The navigation stack over a QStackedWidget (the application root's).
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

    QPointer<QStackedWidget> m_stack;
};
