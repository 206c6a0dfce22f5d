#pragma once

#include <QtGlobal>

/// The stored bytes of all cases a user owns, and the number of those cases.
struct QVUserInfo
{
    qint64 size = 0;
    qint64 cases = 0;

    friend bool operator==(const QVUserInfo &, const QVUserInfo &) = default;
};
