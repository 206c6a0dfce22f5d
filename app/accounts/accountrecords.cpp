/*
 * Builds and stores the user records written by the account forms: newUser fills a fresh record,
 * orNone marks empty fields, and write stores a record under its user id.
 */
#include "accountrecords.h"

#include <client/database/firestore.h>
#include <db_schema/nonemarker.h>
#include <db_services/clock/clock.h>

namespace AccountRecords {

QString orNone(const QString &value)
{
    return value.isEmpty() ? QString(noneMarker) : value;
}

QVUser newUser(const QString &userId)
{
    QVUser user;
    user.userId = userId;
    // The clock is read twice, so lastLogin can be a little later than created.
    user.created = Clock::now();
    user.lastLogin = Clock::now();
    user.stripeId = noneMarker;
    user.productId = noneMarker;
    user.subscriptionId = noneMarker;
    user.paymentStatus = 0;
    return user;
}

QCoro::Task<> write(QVUser user)
{
    const qv::ValueMap document = user.toJson();
    // The document id is the user id, and set writes the whole map, so writing the same user again
    // replaces that document.
    auto write = qv::client::Firestore::instance()
                     ->collection(QStringLiteral("users"))
                     .doc(user.userId)
                     .set(document);
    co_await std::move(write);
}

} // namespace AccountRecords
