#include "startupproblem.h"

#include "crashhooks.h"
#include "startupfailure.h"

StartupProblem StartupProblem::from(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const StartupFailure &failure) {
        return failure.problem();
    } catch (...) {
        return {QString(), CrashHooks::describe(error)};
    }
}
