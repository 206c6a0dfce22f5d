#pragma once

#include "startupproblem.h"

#include <stdexcept>

/// A start-up step that could not be carried out because of a file the person can look at: the
/// deployment file, a database or the account store.
class StartupFailure : public std::runtime_error
{
public:
    explicit StartupFailure(StartupProblem problem);

    const StartupProblem &problem() const { return m_problem; }

private:
    StartupProblem m_problem;
};
