#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <http/httprequest.h>
#include <http/httpresponse.h>

namespace qv::emulators {

/// One call of an HTTPS function in the callable form: a POST of JSON text
/// {"data": {...}}, answered with {"result": ...} or {"error": {"status": ..., "message": ...}}.
class CallableCall
{
public:
    /// The error kinds of the callable form, each with its HTTP status.
    enum class Error
    {
        InvalidArgument,
        Unauthenticated,
        NotFound,
        FailedPrecondition,
        Internal
    };

    /// Reads request, which must carry every one of members as a text in "data". Read
    /// isValid() and, when it is false, answer with invalidAnswer().
    static CallableCall read(const http::HttpRequest &request, const QStringList &members);

    bool isValid() const { return m_problem.isEmpty(); }
    /// Why the request is refused (empty when valid).
    QString problem() const { return m_problem; }
    /// A text member of "data" that read() was asked for.
    QString member(const QString &name) const { return m_members.value(name); }

    http::HttpResponse invalidAnswer() const;

    static http::HttpResponse result(const QJsonObject &result);
    static http::HttpResponse failure(Error error, const QString &message);

private:
    QString m_problem;
    QHash<QString, QString> m_members;
};

} // namespace qv::emulators
