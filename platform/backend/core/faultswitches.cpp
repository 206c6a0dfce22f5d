/*
 * Keeps a list of injected failures that take() matches in insertion order and counts down.
 */
#include "faultswitches.h"

namespace qv::backend {

void FaultSwitches::failNext(const QString &operation, const QString &code, const QString &message,
                             int count, const QString &target)
{
    if (count == 0)
        return;
    const QString text =
        message.isEmpty() ? QStringLiteral("Injected failure of %1.").arg(operation) : message;
    m_faults.append({operation, target, {code, text}, count});
}

std::optional<BackendFailure> FaultSwitches::take(const QString &operation, const QString &target)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->operation != operation || (!it->target.isEmpty() && it->target != target))
            continue;
        const BackendFailure failure = it->failure;
        // An always switch stays; a counted one loses one use and is erased at zero, so count 2
        // fails two calls and then take() returns nothing. The failure was copied first because
        // erase invalidates it.
        if (it->remaining != always && --it->remaining == 0)
            m_faults.erase(it);
        return failure;
    }
    return std::nullopt;
}

} // namespace qv::backend
