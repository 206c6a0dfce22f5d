/*
 * Implements the PaymentRecords reads. Each operation first builds a FailureReport from the values
 * it was called with. It then awaits its database queries one after another inside a try block and
 * turns documents into records with the Price, Product and Invoice readers. Any exception from a
 * query, from requireData or from a record reader is caught by catch (...). It is turned into text
 * by PaymentError::currentText() and sent through the report, and the coroutine then falls through
 * to its neutral co_return.
 */
#include "paymentrecords.h"

#include "invoice.h"
#include "paymenterror.h"
#include "paymentstatus.h"

#include <client/database/firestore.h>
#include <db_schema/nonemarker.h>
#include <db_services/clock/clock.h>
#include <db_services/reporting/failurereport.h>

using qv::Value;
using qv::ValueMap;
using qv::client::DocumentSnapshot;
using qv::client::Firestore;
using qv::client::QuerySnapshot;

namespace {

// Builds the text passed to FailureReport as its stack trace: caughtIn("readProducts") gives "at
// DBServices::readProducts".
QString caughtIn(const char *operation)
{
    return QStringLiteral("at DBServices::") + QLatin1String(operation);
}

// Query results always exist; a document read without data cannot be turned into a record.
void requireData(const DocumentSnapshot &document)
{
    // The thrown PaymentError is caught by the calling operation's catch block, so a document
    // without data ends that whole operation with its neutral result.
    if (!document.exists())
        throw PaymentError(QStringLiteral("The document %1 has no data").arg(document.path()));
}

} // namespace

QCoro::Task<QList<Product>> PaymentRecords::readProducts(Firestore *database)
{
    const FailureReport report(QStringLiteral("findManyProducts"), caughtIn("readProducts"));
    try {
        // Only products whose "active" field equals true are read. Their prices follow in one
        // awaited query per product, so n active products take n + 1 reads.
        const QuerySnapshot products = co_await database->collection(QStringLiteral("products"))
                                           .whereEqualTo(QStringLiteral("active"), Value(true))
                                           .get();
        QList<Product> result;
        for (const DocumentSnapshot &product : products.docs()) {
            requireData(product);
            const QuerySnapshot priceDocuments =
                co_await database->collection(QStringLiteral("products"))
                    .doc(product.id())
                    .collection(QStringLiteral("prices"))
                    .get();
            QList<Price> prices;
            for (const DocumentSnapshot &priceDocument : priceDocuments.docs()) {
                requireData(priceDocument);
                // The document id first; a stored "id" field takes its place.
                ValueMap fields;
                fields.insert(QStringLiteral("id"), priceDocument.id());
                for (const auto &[key, value] : priceDocument.data())
                    fields.insert(key, value);
                prices.append(Price::fromJson(fields));
            }
            // A RecordError from Product::fromJson or Price::fromJson reaches the catch block and
            // discards every product read so far.
            result.append(Product::fromJson(product.id(), product.data(), std::move(prices)));
        }
        co_return result;
    } catch (...) {
        report.send(PaymentError::currentText());
    }
    // Reached only after a caught failure, because the try block co_returns on success.
    co_return QList<Product>();
}

QCoro::Task<std::optional<QString>> PaymentRecords::findStripeId(Firestore *database, QString email)
{
    FailureReport report(QStringLiteral("findcustomerByEmail"), caughtIn("findStripeId"));
    report.addCustomKey(QStringLiteral("User email"), email);
    try {
        // With limit(1), when several customers share the email, only the first in query order is
        // looked at.
        const QuerySnapshot customers = co_await database->collection(QStringLiteral("customers"))
                                            .whereEqualTo(QStringLiteral("email"), Value(email))
                                            .limit(1)
                                            .get();
        if (customers.isEmpty())
            co_return std::nullopt;
        const DocumentSnapshot &customer = customers.docs().first();
        requireData(customer);
        const Value *stripeId = customer.data().find(QStringLiteral("stripeId"));
        // A missing field counts as a failure and is reported, while an explicit null below is an
        // ordinary "no id" result with no report.
        if (!stripeId)
            throw PaymentError(
                QStringLiteral("The customer %1 has no field \"stripeId\"").arg(customer.id()));
        if (stripeId->isNull())
            co_return std::nullopt;
        // Any other type, a number for example, is reported with its type name.
        if (!stripeId->isString())
            throw PaymentError(QStringLiteral("The customer %1 holds a %2 as \"stripeId\"")
                                   .arg(customer.id(), stripeId->typeName()));
        co_return stripeId->toString();
    } catch (...) {
        report.send(PaymentError::currentText());
    }
    co_return std::nullopt;
}

QCoro::Task<QString> PaymentRecords::findSubscriptionId(Firestore *database, QString stripeId)
{
    FailureReport report(QStringLiteral("findSubscriptionId"), caughtIn("findSubscriptionId"));
    report.addCustomKey(QStringLiteral("Stripe Customer Id"), stripeId);
    try {
        const QuerySnapshot customers =
            co_await database->collection(QStringLiteral("customers"))
                .whereEqualTo(QStringLiteral("stripeId"), Value(stripeId))
                .limit(1)
                .get();
        // The same marker is returned after a failure, so a caller cannot tell "no customer" from
        // a failed read.
        if (customers.isEmpty())
            co_return QString(noneMarker);
        // The subscriptions are addressed through the customer's document id, not through
        // stripeId.
        const QuerySnapshot subscriptions =
            co_await database->collection(QStringLiteral("customers"))
                .doc(customers.docs().first().id())
                .collection(QStringLiteral("subscriptions"))
                .get();
        for (const DocumentSnapshot &subscription : subscriptions.docs()) {
            requireData(subscription);
            const Value status = subscription.data().value(QStringLiteral("status"));
            // A status that is not text is skipped rather than failing; the first active
            // subscription in query order wins.
            if (status.isString() && status.toString() == QLatin1String("active"))
                co_return subscription.id();
        }
        co_return QString(noneMarker);
    } catch (...) {
        report.send(PaymentError::currentText());
    }
    co_return QString(noneMarker);
}

QCoro::Task<bool> PaymentRecords::isFreeUser(Firestore *database, QString email)
{
    FailureReport report(QStringLiteral("isFreeUser"), caughtIn("isFreeUser"));
    report.addCustomKey(QStringLiteral("customerId"), email);
    try {
        const QuerySnapshot listed = co_await database->collection(QStringLiteral("freeusers"))
                                         .whereEqualTo(QStringLiteral("email"), Value(email))
                                         .limit(1)
                                         .get();
        // True as soon as one "freeusers" document has exactly this email.
        co_return !listed.isEmpty();
    } catch (...) {
        report.send(PaymentError::currentText());
    }
    co_return false;
}

QCoro::Task<int> PaymentRecords::checkPaymentStatus(Firestore *database, QString stripeId,
                                                    QString subscriptionId)
{
    FailureReport report(QStringLiteral("checkPaymentStatus"), caughtIn("checkPaymentStatus"));
    report.addCustomKey(QStringLiteral("customerId"), stripeId);
    try {
        const QuerySnapshot customers =
            co_await database->collection(QStringLiteral("customers"))
                .whereEqualTo(QStringLiteral("stripeId"), Value(stripeId))
                .limit(1)
                .get();
        // A stripeId with no matching customer gives noWarning (0) without a report.
        if (customers.isEmpty())
            co_return PaymentStatus::noWarning;
        // The collection reference is kept so that each listed invoice can be read again by its id
        // below.
        const qv::client::CollectionReference invoicesCollection =
            database->collection(QStringLiteral("customers"))
                .doc(customers.docs().first().id())
                .collection(QStringLiteral("subscriptions"))
                .doc(subscriptionId)
                .collection(QStringLiteral("invoices"));
        const QuerySnapshot invoiceDocuments = co_await invoicesCollection.get();
        if (invoiceDocuments.isEmpty())
            co_return PaymentStatus::noInvoices;
        QList<Invoice> invoices;
        for (const DocumentSnapshot &listed : invoiceDocuments.docs()) {
            // The list may be older than the invoice; the fresh read decides.
            const DocumentSnapshot invoice = co_await invoicesCollection.doc(listed.id()).get();
            // An invoice deleted between the listing and this read fails the whole check, which is
            // reported and gives 0.
            if (!invoice.exists())
                throw PaymentError(
                    QStringLiteral("The invoice %1 no longer exists").arg(invoice.path()));
            invoices.append(Invoice::fromJson(invoice.data()));
        }
        // Clock::now() in local time is the "now" from which fromInvoices counts one and three
        // months back.
        co_return PaymentStatus::fromInvoices(std::move(invoices), Clock::now().toLocalDateTime());
    } catch (...) {
        report.send(PaymentError::currentText());
    }
    // Failure path: the same 0 as "no such customer".
    co_return PaymentStatus::noWarning;
}
