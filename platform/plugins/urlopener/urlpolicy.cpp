/*
 * Accepts only valid absolute URLs: mailto with a non-empty path, or http and https with a host,
 * with the scheme compared case-insensitively.
 */
#include "urlpolicy.h"

namespace qv::plugins {

bool UrlPolicy::isOpenable(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace qv::plugins
