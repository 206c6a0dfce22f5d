#pragma once

#include <QUrl>

namespace qv::plugins {

/// Which addresses the URL opener hands to the desktop: web pages and mail, nothing that would
/// start a local program or open a local file.
class UrlPolicy
{
public:
    static bool isOpenable(const QUrl &url);
};

} // namespace qv::plugins
