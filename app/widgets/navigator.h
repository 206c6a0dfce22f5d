#pragma once

#include <memory>

class QWidget;

/// The navigation stack of the application root: screens on top of each other, the current
/// one on top. The stack owns its screens; a screen that leaves it is deleted later (never
/// inside the event that made it leave).
class Navigator
{
public:
    virtual ~Navigator() = default;

    /// Shows screen on top of the current one.
    virtual void push(std::unique_ptr<QWidget> screen) = 0;
    /// Puts screen in the place of current (when current is in the stack; else pushes it).
    virtual void replace(QWidget *current, std::unique_ptr<QWidget> screen) = 0;
    /// Removes current and the screens above it; the screen below becomes current.
    virtual void pop(QWidget *current) = 0;
    /// Removes every screen and shows screen alone.
    virtual void replaceAll(std::unique_ptr<QWidget> screen) = 0;
    /// Whether screen is in the stack.
    virtual bool contains(const QWidget *screen) const = 0;
};
