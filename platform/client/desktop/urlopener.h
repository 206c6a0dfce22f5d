#pragma once

#include <QCoroTask>
#include <QUrl>

namespace qv::client {

/// Opens web addresses in the default browser (and mail addresses in the mail program), through
/// the module's binding. Both answer false when nothing could be opened or nobody answers.
class UrlOpener
{
public:
    static QCoro::Task<bool> canLaunch(QUrl url);
    static QCoro::Task<bool> launch(QUrl url);
};

} // namespace qv::client
