/*
 * what() carries the problem's detail, and problem() returns the whole problem.
 */
#include "startupfailure.h"

StartupFailure::StartupFailure(StartupProblem problem)
    : std::runtime_error(problem.detail.toStdString())
    , m_problem(std::move(problem))
{}
