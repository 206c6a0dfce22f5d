/*
 * Looks up request headers by name without regard to case. header returns the first match;
 * headerHasToken checks each comma-separated item after trimming it.
 */
#include "httprequest.h"

namespace qv::http {

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::headerHasToken(QByteArrayView name, QByteArrayView token) const
{
    for (const auto &[key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // For example, the value "keep-alive, Upgrade" holds the token "upgrade".
        for (const QByteArray &item : value.split(',')) {
            if (token.compare(item.trimmed(), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

} // namespace qv::http
