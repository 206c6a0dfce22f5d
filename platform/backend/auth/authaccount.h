#pragma once

#include <QString>

namespace qv::backend {

/// An e-mail and password account as the service shows it (never with its password hash).
struct AuthAccount
{
    QString uid;
    QString email;
    bool emailVerified = false;

    friend bool operator==(const AuthAccount &, const AuthAccount &) = default;
};

} // namespace qv::backend
