/*
 * Keeps the payment records as document paths in the store: a customer document under "customers"
 * holds its e-mail and payment-service id, with subscriptions and their invoices nested below it,
 * and each product under "products" holds its prices. Callers look up a customer, price or
 * subscription first and pass the returned refs to startSubscription, switchPrice or cancel, which
 * write by path. Where two documents belong together, the one a reader checks first is written
 * last. Every time stamp comes from the injected clock, in whole seconds.
 */
#include "paymentledger.h"

#include "randomtoken.h"

namespace qv::emulators {

namespace {

const QString customers = QStringLiteral("customers");
const QString products = QStringLiteral("products");

// The collection of one customer's subscriptions, e.g. customer "abc" gives
// "customers/abc/subscriptions".
QString subscriptionsOf(const QString &customerDocumentId)
{
    return customers + u'/' + customerDocumentId + QStringLiteral("/subscriptions");
}

} // namespace

// Appends the subscription id to that collection, e.g. "abc" and "sub_X" give
// "customers/abc/subscriptions/sub_X".
QString PaymentLedger::SubscriptionRef::path() const
{
    return subscriptionsOf(customerDocumentId) + u'/' + subscriptionId;
}

PaymentLedger::PaymentLedger(backend::AbstractDocumentStore &store, Clock clock)
    : m_store(store)
    , m_clock(std::move(clock))
{}

bool PaymentLedger::seedPlansIfEmpty(const QList<PaymentPlan> &plans)
{
    // One product is enough to count as seeded, so a limit of one keeps the check small; once any
    // product exists, no plan is written, even when the list passed in differs from what is
    // stored.
    if (!m_store.query(backend::DocumentQuery(products).setLimit(1)).isEmpty())
        return false;
    for (const PaymentPlan &plan : plans) {
        // Prices first: a product that shows up without its price would offer nothing.
        m_store.set(products + u'/' + plan.productId + QStringLiteral("/prices/") + plan.priceId,
                    qv::ValueMap{{QStringLiteral("currency"), plan.currency},
                                 {QStringLiteral("unit_amount"), plan.unitAmount},
                                 {QStringLiteral("active"), true}});
        m_store.set(products + u'/' + plan.productId,
                    qv::ValueMap{{QStringLiteral("active"), true},
                                 {QStringLiteral("name"), plan.name},
                                 {QStringLiteral("description"), plan.description}});
    }
    return true;
}

QString PaymentLedger::ensureCustomer(const QString &customerDocumentId, const QString &email)
{
    const QString path = customers + u'/' + customerDocumentId;
    // An existing document keeps its id only when its stripeId is a non-empty string; a missing
    // document, or one whose stripeId is absent, not a string or empty, is set to just the e-mail
    // and a freshly drawn id.
    const backend::StoredDocument existing = m_store.get(path);
    if (existing.exists) {
        const qv::Value stripeId = existing.data.value(QStringLiteral("stripeId"));
        if (stripeId.isString() && !stripeId.toString().isEmpty())
            return stripeId.toString();
    }
    const QString stripeId = RandomToken::alphanumeric(QStringLiteral("cus_"), 14);
    m_store.set(path, qv::ValueMap{{QStringLiteral("email"), email},
                                   {QStringLiteral("stripeId"), stripeId}});
    return stripeId;
}

std::optional<backend::StoredDocument> PaymentLedger::findCustomer(const QString &stripeId)
{
    // Only the first match is returned; when several customers carry the same id, the store's
    // result order decides.
    const backend::QueryResult found = m_store.query(
        backend::DocumentQuery(customers).whereEqualTo(QStringLiteral("stripeId"), stripeId));
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

std::optional<PaymentLedger::PriceRef> PaymentLedger::findActivePrice(const QString &priceId)
{
    // Looks the price id up under each active product in query order, one read per product, so the
    // first active product holding an active price of that id wins; prices under inactive products
    // are never found, and the price's "active" must equal boolean true.
    const backend::QueryResult activeProducts = m_store.query(
        backend::DocumentQuery(products).whereEqualTo(QStringLiteral("active"), true));
    for (const backend::StoredDocument &product : activeProducts) {
        const backend::StoredDocument price =
            m_store.get(products + u'/' + product.id + QStringLiteral("/prices/") + priceId);
        if (price.exists && price.data.value(QStringLiteral("active")) == qv::Value(true))
            return PriceRef{product.id, priceId, price.data};
    }
    return std::nullopt;
}

std::optional<PaymentLedger::SubscriptionRef>
PaymentLedger::findSubscription(const QString &subscriptionId)
{
    // Reads under every customer in turn, one read each, and returns the first customer holding a
    // subscription of that id.
    for (const backend::StoredDocument &customer :
         m_store.query(backend::DocumentQuery(customers))) {
        SubscriptionRef ref{customer.id, subscriptionId, {}};
        const backend::StoredDocument subscription = m_store.get(ref.path());
        if (subscription.exists) {
            ref.fields = subscription.data;
            return ref;
        }
    }
    return std::nullopt;
}

QString PaymentLedger::startSubscription(const QString &customerDocumentId, const PriceRef &price)
{
    // One time stamp serves both the invoice's period_end and the subscription's created, so the
    // two agree.
    const qint64 now = nowSeconds();
    SubscriptionRef ref{
        customerDocumentId, RandomToken::alphanumeric(QStringLiteral("sub_"), 24), {}};
    const QString invoiceId = RandomToken::alphanumeric(QStringLiteral("in_"), 24);
    // The invoice before the subscription, so a reader that sees the active subscription also
    // sees that it is paid.
    m_store.set(ref.path() + QStringLiteral("/invoices/") + invoiceId,
                qv::ValueMap{{QStringLiteral("status"), QStringLiteral("paid")},
                             {QStringLiteral("period_end"), now}});
    // Written after the invoice, so the subscription only shows as active once its paid invoice
    // exists.
    m_store.set(ref.path(), qv::ValueMap{{QStringLiteral("status"), QStringLiteral("active")},
                                         {QStringLiteral("price"), price.priceId},
                                         {QStringLiteral("product"), price.productId},
                                         {QStringLiteral("created"), now}});
    return ref.subscriptionId;
}

void PaymentLedger::switchPrice(const SubscriptionRef &subscription, const PriceRef &price)
{
    // An update, not a set: status, created and the invoices stay as they are.
    m_store.update(subscription.path(), qv::ValueMap{{QStringLiteral("price"), price.priceId},
                                                     {QStringLiteral("product"), price.productId}});
}

void PaymentLedger::cancel(const SubscriptionRef &subscription)
{
    // The document stays in place; only status and canceled_at change, price and product are kept.
    m_store.update(subscription.path(),
                   qv::ValueMap{{QStringLiteral("status"), QStringLiteral("canceled")},
                                {QStringLiteral("canceled_at"), nowSeconds()}});
}

void PaymentLedger::addFreeUser(const QString &email)
{
    const QString freeUsers = QStringLiteral("freeusers");
    // A query on the exact e-mail makes a repeat call for the same address add nothing.
    if (!m_store
             .query(backend::DocumentQuery(freeUsers).whereEqualTo(QStringLiteral("email"), email))
             .isEmpty())
        return;
    // Entries are keyed by a generated id, not by the address, so the e-mail is kept as a field.
    m_store.set(freeUsers + u'/' + backend::AbstractDocumentStore::newId(),
                qv::ValueMap{{QStringLiteral("email"), email}});
}

qint64 PaymentLedger::nowSeconds() const
{
    return m_clock().toSecsSinceEpoch();
}

} // namespace qv::emulators
