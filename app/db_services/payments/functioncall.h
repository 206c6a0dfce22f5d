#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

/// What a payment back-end function answered.
struct FunctionAnswer
{
    int status = 0;
    /// The "Content-Type" header, empty when the answer has none.
    QByteArray contentType;
    QByteArray body;
};

/// One call of a payment back-end function: a POST of the compact JSON text
/// {"data": {<members in order>}} with "Content-Type: application/json; charset=utf-8", over a
/// connection of its own that is closed once the answer has been read. No time-out, no retry,
/// no redirect followed.
class FunctionCall
{
public:
    using Members = QList<QPair<QString, QString>>;

    /// The request body for members, in their order.
    static QByteArray body(const Members &members);

    /// Sends the call and gives the answer, whatever its status. Throws PaymentError when the
    /// address is not an http or https address, when no answer arrives (no connection, an error
    /// while sending) or when reading a successful answer fails.
    static QCoro::Task<FunctionAnswer> post(QUrl address, Members members);
};
