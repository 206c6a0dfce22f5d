/*
 * Reads and updates the application's records through the Firestore client. Each query method is a
 * coroutine that sets up a FailureReport with its context, then awaits a single read or update. On
 * any exception it sends that report with currentErrorText and returns an empty result or false
 * instead of throwing. convertSize is a plain unit conversion.
 */
#include "dbservices.h"

#include "servicesupport_p.h"

#include <client/database/firestore.h>

using namespace services_p;
using qv::Value;
using qv::ValueMap;
using qv::client::DocumentSnapshot;
using qv::client::Firestore;

DBServices &DBServices::instance()
{
    // Created on first use with the Firestore client's shared instance, which it keeps as a
    // pointer.
    static DBServices services(Firestore::instance());
    return services;
}

DBServices::DBServices(Firestore *database)
    : m_database(database)
{}

QCoro::Task<std::optional<DocumentSnapshot>> DBServices::findOneById(QString collection, QString id)
{
    // Built before the try, so its keys hold the collection and id whichever step throws. It is
    // sent only from the handler.
    FailureReport report(QStringLiteral("findOneById"), caughtIn("findOneById"));
    report.addCustomKey(QStringLiteral("Collection"), collection)
        .addCustomKey(QStringLiteral("documentId"), id);
    try {
        DocumentSnapshot snapshot = co_await m_database->collection(collection).doc(id).get();
        co_return snapshot;
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return std::nullopt;
}

QCoro::Task<bool> DBServices::updateUser(QVUser user)
{
    FailureReport report(QStringLiteral("updateUser"), caughtIn("updateUser"));
    report.setUserIdentifier(user.userId);
    try {
        ValueMap changes;
        // Only these twelve fields are written; email and userId are not among them.
        changes.insert(QStringLiteral("firstName"), user.firstName);
        changes.insert(QStringLiteral("lastName"), user.lastName);
        changes.insert(QStringLiteral("company"), user.company);
        changes.insert(QStringLiteral("country"), user.country);
        changes.insert(QStringLiteral("telephone"), user.telephone);
        changes.insert(QStringLiteral("language"), user.language);
        changes.insert(QStringLiteral("guest"), user.guest);
        changes.insert(QStringLiteral("subscriptionId"), user.subscriptionId);
        changes.insert(QStringLiteral("stripeId"), user.stripeId);
        changes.insert(QStringLiteral("productId"), user.productId);
        changes.insert(QStringLiteral("lastLogin"), user.lastLogin);
        changes.insert(QStringLiteral("paymentStatus"), user.paymentStatus);
        co_await m_database->collection(QStringLiteral("users")).doc(user.userId).update(changes);
        co_return true;
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return false;
}

QCoro::Task<std::optional<QVUser>> DBServices::findUserByEmail(QString email)
{
    FailureReport report(QStringLiteral("findUserByEmail"), caughtIn("findUserByEmail"));
    report.addCustomKey(QStringLiteral("User email"), email);
    try {
        const auto query = m_database->collection(QStringLiteral("users"))
                               .whereEqualTo(QStringLiteral("email"), email)
                               .limit(1);
        const auto snapshot = co_await query.get();
        const auto documents = snapshot.docs();
        // No match is not a failure: nullopt comes back without a report.
        if (documents.isEmpty())
            co_return std::nullopt;
        co_return QVUser::fromJson(documents.first().data());
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Quorvel>> DBServices::readGlobalTable()
{
    FailureReport report(QStringLiteral("quorvelGlobal read"), caughtIn("readGlobalTable"));
    try {
        // The global table is whichever single document the collection yields first.
        const auto query = m_database->collection(QStringLiteral("quorvel")).limit(1);
        const auto snapshot = co_await query.get();
        const auto documents = snapshot.docs();
        if (documents.isEmpty())
            co_return std::nullopt;
        co_return Quorvel::fromJson(documents.first().data());
    } catch (...) {
        report.send(currentErrorText());
    }
    co_return std::nullopt;
}

// Steps are binary multiples of 1024: 1023 gives (1023, "Bytes"), 1536 gives (1.5, "KB") and
// 3221225472 gives (3, "GB"). Negative sizes stay in the bytes branch.
FileSize DBServices::convertSize(qint64 bytes)
{
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = kilo * 1024;
    constexpr qint64 giga = mega * 1024;
    if (bytes < kilo)
        return {double(bytes), QStringLiteral("Bytes")};
    if (bytes < mega)
        return {double(bytes) / double(kilo), QStringLiteral("KB")};
    if (bytes < giga)
        return {double(bytes) / double(mega), QStringLiteral("MB")};
    return {double(bytes) / double(giga), QStringLiteral("GB")};
}
