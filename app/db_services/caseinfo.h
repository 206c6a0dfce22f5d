#pragma once

#include <QtGlobal>

/// The stored bytes of a case.
struct CaseInfo
{
    qint64 size = 0;

    friend bool operator==(const CaseInfo &, const CaseInfo &) = default;
};
