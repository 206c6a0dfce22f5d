#include "qvuser.h"

#include "recordreader.h"
#include "recordtime.h"

QVUser QVUser::fromJson(const qv::ValueMap &document)
{
    const RecordReader reader(document, QStringLiteral("QVUser"));
    QVUser record;
    record.userId = reader.text(QStringLiteral("userId"));
    record.created = reader.time(QStringLiteral("created"));
    record.lastLogin = reader.time(QStringLiteral("lastLogin"));
    record.firstName = reader.text(QStringLiteral("firstName"));
    record.lastName = reader.text(QStringLiteral("lastName"));
    record.country = reader.text(QStringLiteral("country"));
    record.email = reader.text(QStringLiteral("email"));
    record.company = reader.text(QStringLiteral("company"));
    record.telephone = reader.text(QStringLiteral("telephone"));
    record.stripeId = reader.text(QStringLiteral("stripeId"));
    record.productId = reader.text(QStringLiteral("productId"));
    record.subscriptionId = reader.text(QStringLiteral("subscriptionId"));
    record.paymentStatus = reader.wholeNumber(QStringLiteral("paymentStatus"));
    record.guest = reader.truthValue(QStringLiteral("guest"));
    record.language = reader.text(QStringLiteral("language"));
    return record;
}

qv::ValueMap QVUser::toJson() const
{
    return {
        {QStringLiteral("userId"), userId},
        {QStringLiteral("created"), RecordTime::toText(created)},
        {QStringLiteral("lastLogin"), RecordTime::toText(lastLogin)},
        {QStringLiteral("firstName"), firstName},
        {QStringLiteral("lastName"), lastName},
        {QStringLiteral("country"), country},
        {QStringLiteral("email"), email},
        {QStringLiteral("company"), company},
        {QStringLiteral("telephone"), telephone},
        {QStringLiteral("stripeId"), stripeId},
        {QStringLiteral("subscriptionId"), subscriptionId},
        {QStringLiteral("productId"), productId},
        {QStringLiteral("paymentStatus"), paymentStatus},
        {QStringLiteral("guest"), guest},
        {QStringLiteral("language"), language},
    };
}
