#pragma once

/// Which cases the case list shows: the active or the archived ones, and optionally only those
/// with unread versions (the inbox).
struct CaseListFilter
{
    bool showOpenCases = true;
    bool unreadOnly = false;

    friend bool operator==(const CaseListFilter &, const CaseListFilter &) = default;
};
