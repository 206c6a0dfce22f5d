#pragma once

#include <QString>
#include <value/timestamp.h>
#include <value/value.h>

/// A user record (collection "users", document id = the authentication user id).
/// The writer puts "subscriptionId" before "productId", unlike the fields.
/// fromJson() throws RecordError when the document lacks the record's form.
struct QVUser
{
    QString userId;
    qv::Timestamp created;
    qv::Timestamp lastLogin;
    QString firstName;
    QString lastName;
    QString country;
    QString email;
    QString company;
    QString telephone;
    QString stripeId;
    QString productId;
    QString subscriptionId;
    qint64 paymentStatus = 0;
    bool guest = false;
    QString language;

    static QVUser fromJson(const qv::ValueMap &document);
    /// The whole document, keys in the stored order, times as local ISO-8601 texts.
    qv::ValueMap toJson() const;

    friend bool operator==(const QVUser &, const QVUser &) = default;
};
