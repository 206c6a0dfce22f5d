#pragma once

#include <QCoroTask>
#include <QString>
#include <value/value.h>

namespace qv::client {

/// Calls method on a backend plugin's channel through the ClientBinding messenger and returns
/// the answer. Throws BackendError with plugin as its client name: the plugin's own code and
/// message when it refuses, "unavailable" when nobody answers (no messenger, no plugin).
QCoro::Task<Value> callBackend(QString plugin, QString channel, QString method,
                               Value arguments = {});

} // namespace qv::client
