#pragma once

#include <QString>

/// The text that stands for "none" in stored text fields (no last version, no lock owner, no
/// extension, not yet uploaded, no subscription, no price, no customer, left empty).
inline constexpr QLatin1String noneMarker("-", 1);
