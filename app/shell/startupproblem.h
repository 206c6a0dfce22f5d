#pragma once

#include <QString>
#include <exception>

/// Why the start stopped, as the person is told it: the file that could not be used, when one
/// could not, and what was wrong in the words of the part that found it.
struct StartupProblem
{
    /// Empty when no file is to blame (a service that does not answer, for example).
    QString file;
    QString detail;

    /// The problem an error describes: a StartupFailure's own, else the error's text with no
    /// file.
    static StartupProblem from(std::exception_ptr error);
};
