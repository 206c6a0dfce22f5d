#pragma once

#include "comparisonscreenkind.h"
#include "doccomparisoninfo.h"

/// Opens a comparison screen over the workspace: creates the screen of the kind with the
/// request and pushes it onto the navigation stack. The caller does not wait for it to close.
class ComparisonOpener
{
public:
    virtual ~ComparisonOpener() = default;
    virtual void open(ComparisonScreenKind kind, DocComparisonInfo info) = 0;
};
