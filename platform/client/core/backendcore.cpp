#include "backendcore.h"

#include "backendcall.h"

namespace qv::client {

QCoro::Task<void> BackendCore::initializeApp(BackendClientOptions options)
{
    ValueMap map;
    map.insert(QStringLiteral("apiKey"), options.apiKey);
    map.insert(QStringLiteral("appId"), options.appId);
    map.insert(QStringLiteral("messagingSenderId"), options.messagingSenderId);
    map.insert(QStringLiteral("projectId"), options.projectId);
    map.insert(QStringLiteral("authDomain"), options.authDomain);
    map.insert(QStringLiteral("storageBucket"), options.storageBucket);
    map.insert(QStringLiteral("measurementId"), options.measurementId);
    const Value arguments = map;
    QCoro::Task<Value> call = callBackend(QStringLiteral("core"), QStringLiteral("quorvel/core"),
                                          QStringLiteral("initializeApp"), arguments);
    co_await call;
}

} // namespace qv::client
