#pragma once

#include <QByteArray>
#include <QString>

/// Decodes the body of an HTTP answer by the charset parameter of its "Content-Type" header.
class AnswerText
{
public:
    /// body as text: UTF-8 or US-ASCII when the header names them, Latin-1 when there is no
    /// header, when it names no charset or one that is not supported. Throws PaymentError when
    /// the body is malformed for the charset named.
    static QString decode(const QByteArray &contentType, const QByteArray &body);

    /// The charset parameter of a Content-Type value, lower case, unquoted; empty when none.
    static QByteArray charset(const QByteArray &contentType);
};
