#pragma once

#include <QString>

namespace qv::client {

/// A user of the authentication service: its id (the key of the user's records), its e-mail
/// address in lower case, and whether that address has been verified.
struct AuthUser
{
    QString uid;
    QString email;
    bool emailVerified = false;

    friend bool operator==(const AuthUser &, const AuthUser &) = default;
};

} // namespace qv::client
