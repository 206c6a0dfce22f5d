#pragma once

#include <QString>
#include <exception>
#include <functional>

/// Where an error goes that escapes a handler the toolkit called: the application's crash
/// hooks once they are installed (they record it as fatal), the console before.
///
/// An error must never cross the toolkit's event delivery, which is not exception-safe and
/// would end the process; connectGuarded() catches it and hands it here, and the event loop
/// goes on with the next event.
class HandlerErrors
{
public:
    using Reporter = std::function<void(std::exception_ptr error, const QString &where)>;

    /// Replaces where errors go; an empty reporter restores the console.
    static void setReporter(Reporter reporter);
    static void report(std::exception_ptr error, const QString &where) noexcept;

    /// Runs function, handing what it throws to report().
    template<typename Function>
    static void run(const QString &where, Function &&function) noexcept
    {
        try {
            std::forward<Function>(function)();
        } catch (...) {
            report(std::current_exception(), where);
        }
    }
};
