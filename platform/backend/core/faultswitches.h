#pragma once

#include "backendfailure.h"

#include <QList>
#include <QString>
#include <optional>

namespace qv::backend {

/// Test-only switches that make chosen backend operations fail. Nothing sets them in a normal
/// run: only test code that holds the backend app can reach them.
///
/// Operations are named "<service>/<operation>", for example "auth/signIn" or
/// "storage/putFile"; a target narrows a switch to one object path or e-mail address.
class FaultSwitches
{
public:
    static constexpr int always = -1;

    /// The next count calls of operation (on target, when given) fail with code and message;
    /// count always makes every call fail until clear().
    void failNext(const QString &operation, const QString &code, const QString &message = {},
                  int count = 1, const QString &target = {});
    void failAlways(const QString &operation, const QString &code, const QString &message = {},
                    const QString &target = {})
    {
        failNext(operation, code, message, always, target);
    }
    void clear() { m_faults.clear(); }
    bool isEmpty() const { return m_faults.isEmpty(); }

    /// The failure that the call must report, if a switch applies; uses up one count.
    std::optional<BackendFailure> take(const QString &operation, const QString &target = {});

private:
    struct Fault
    {
        QString operation;
        QString target;
        BackendFailure failure;
        int remaining;
    };
    QList<Fault> m_faults;
};

} // namespace qv::backend
