#pragma once

#include "crashhooks.h"

#include <QCoroTask>
#include <QString>
#include <type_traits>
#include <utility>

/// Where the application's own code is entered from the toolkit: an error escaping here is an
/// error that no code caught.
///
/// Errors must not cross the toolkit's event delivery (it is not exception-safe, and the
/// host's application object is not the module's to subclass), so every handler the module
/// connects to a signal goes through connectGuarded() (widgets/connectguarded.h), every other
/// callback (timers, listeners) runs inside run() or guard(), and every operation started
/// without waiting goes through spawn().
/// An error caught there goes to CrashHooks::reportUncaught (recorded as fatal, answered as
/// handled) and the event loop goes on with the next event.
class ErrorBoundary
{
public:
    template<typename Function>
    static void run(const QString &where, Function &&function) noexcept
    {
        try {
            std::forward<Function>(function)();
        } catch (...) {
            CrashHooks::reportUncaught(std::current_exception(), where);
        }
    }

    /// A callback that runs function inside the boundary, for timers and listeners (signals
    /// take connectGuarded()). Like a slot, function may take fewer arguments than the callback
    /// is given (then none).
    template<typename Function>
    static auto guard(QString where, Function function)
    {
        return [where = std::move(where),
                function = std::move(function)](auto &&...arguments) mutable {
            run(where, [&] {
                if constexpr (std::is_invocable_v<Function &, decltype(arguments)...>)
                    function(std::forward<decltype(arguments)>(arguments)...);
                else
                    function();
            });
        };
    }

    /// Starts task without waiting for it; its error, if any, is reported as uncaught.
    static void spawn(QCoro::Task<> task, QString where);
};
