#pragma once

#include <QStringList>
#include <optional>

/// Runs the side-by-side comparison of the two store kinds, or one of its helper processes,
/// when args ask for it; nothing otherwise.
std::optional<int> runKindsBench(const QStringList &args);
