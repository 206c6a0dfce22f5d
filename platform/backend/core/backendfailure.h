#pragma once

#include <QString>

namespace qv::backend {

/// Why a backend operation was refused: a code such as "user-not-found" and the message the
/// client shows.
struct BackendFailure
{
    QString code;
    QString message;
};

} // namespace qv::backend
