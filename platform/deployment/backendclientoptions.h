#pragma once

#include <QString>

namespace qv::deployment {

/// The seven options the module hands to the backend when it initialises the app.
struct BackendClientOptions
{
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString authDomain;
    QString storageBucket;
    QString measurementId;

    friend bool operator==(const BackendClientOptions &, const BackendClientOptions &) = default;
};

} // namespace qv::deployment
