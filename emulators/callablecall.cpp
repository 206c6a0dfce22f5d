/*
 * Parses and answers calls in the callable form. read() checks the method, the media type and a
 * JSON body whose "data" is an object, then copies each requested member as a non-empty text,
 * stopping at the first problem. A refused call keeps only its problem text, which invalidAnswer()
 * turns into an INVALID_ARGUMENT error. result() and failure() build the other bodies, and every
 * answer goes through jsonAnswer.
 */
#include "callablecall.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace qv::emulators {

namespace {

using http::HttpResponse;
using http::HttpStatus;

HttpResponse jsonAnswer(const QJsonObject &body, HttpStatus status)
{
    return HttpResponse(QByteArrayLiteral("application/json; charset=utf-8"),
                        QJsonDocument(body).toJson(QJsonDocument::Compact), status);
}

} // namespace

CallableCall CallableCall::read(const http::HttpRequest &request, const QStringList &members)
{
    CallableCall call;
    if (request.method != "POST") {
        call.m_problem = QStringLiteral("Request has invalid method.");
        return call;
    }
    const QByteArray contentType = request.header("content-type");
    // Parameters are cut off and case is ignored, so "Application/JSON; charset=utf-8" passes; a
    // missing header gives an empty type and fails.
    const QByteArray mediaType = contentType.split(';').constFirst().trimmed().toLower();
    if (mediaType != "application/json") {
        call.m_problem = QStringLiteral("Request has incorrect Content-Type.");
        return call;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    // One problem covers unparsable text, a non-object top level and a "data" that is missing or
    // not an object, such as {"data": []}.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QLatin1String("data")).isObject()) {
        call.m_problem = QStringLiteral("Bad Request");
        return call;
    }
    const QJsonObject data = document.object().value(QLatin1String("data")).toObject();
    for (const QString &name : members) {
        const QJsonValue value = data.value(name);
        // Absent members, numbers and "" fail alike; members are checked in the given order, so
        // the problem names the first bad one.
        if (!value.isString() || value.toString().isEmpty()) {
            call.m_problem =
                QStringLiteral("The member \"%1\" must be a non-empty text.").arg(name);
            // A refused call then answers member() with an empty text for every name.
            call.m_members.clear();
            return call;
        }
        call.m_members.insert(name, value.toString());
    }
    return call;
}

HttpResponse CallableCall::invalidAnswer() const
{
    return failure(Error::InvalidArgument, m_problem);
}

HttpResponse CallableCall::result(const QJsonObject &result)
{
    return jsonAnswer(QJsonObject{{QLatin1String("result"), result}}, HttpStatus::Ok);
}

HttpResponse CallableCall::failure(Error error, const QString &message)
{
    QString status;
    // INVALID_ARGUMENT and FAILED_PRECONDITION keep this 400; the other kinds set their own code.
    HttpStatus code = HttpStatus::BadRequest;
    switch (error) {
    case Error::InvalidArgument:
        status = QStringLiteral("INVALID_ARGUMENT");
        break;
    case Error::Unauthenticated:
        status = QStringLiteral("UNAUTHENTICATED");
        code = HttpStatus::Unauthorized;
        break;
    case Error::NotFound:
        status = QStringLiteral("NOT_FOUND");
        code = HttpStatus::NotFound;
        break;
    case Error::FailedPrecondition:
        status = QStringLiteral("FAILED_PRECONDITION");
        break;
    case Error::Internal:
        status = QStringLiteral("INTERNAL");
        code = HttpStatus::InternalServerError;
        break;
    }
    const QJsonObject body{
        {QLatin1String("error"),
         QJsonObject{{QLatin1String("status"), status}, {QLatin1String("message"), message}}}};
    return jsonAnswer(body, code);
}

} // namespace qv::emulators
