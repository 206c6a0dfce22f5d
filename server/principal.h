#pragma once

#include <QString>

namespace qv::server {

/// Who the frames of one connection act as: nobody before sign-in, a signed-in account, or the
/// payment back end holding the service credential.
struct Principal
{
    QString uid;
    QString email;
    bool service = false;

    bool isSignedIn() const { return !uid.isEmpty(); }
    static Principal signedIn(const QString &uid, const QString &email)
    {
        return {uid, email.toLower(), false};
    }
    static Principal paymentService() { return {{}, {}, true}; }

    friend bool operator==(const Principal &, const Principal &) = default;
};

} // namespace qv::server
