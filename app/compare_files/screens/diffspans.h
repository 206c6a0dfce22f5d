#pragma once

#include "comparisonspan.h"

#include <QString>

/// The difference between two texts as the comparison screens show it.
class DiffSpans
{
public:
    /// Seconds one comparison may take before the engine settles for a coarser difference.
    static constexpr double timeLimit = 1.0;

    /// Compares the older text with the newer one (line pre-pass on, semantic clean-up) and
    /// gives one span per piece in text order: an insert or a delete with one blank added, an
    /// equality as it is. Pieces without text are left out; every span holds whole characters.
    static ComparisonSpans compare(const QString &olderText, const QString &newerText);
};
