/*
 * Serves a payment back end over HTTP on 127.0.0.1. It offers callable functions that create,
 * update and cancel subscriptions and open a customer portal, the HTML checkout and portal pages
 * they link to, and a keyed route that registers new accounts. Records go through a PaymentLedger
 * over a shared document store, while checkout and portal sessions live only in in-memory maps
 * keyed by random ids. createSubscription stores a session and returns its page address, and the
 * pay form there reaches finishCheckout, which starts the subscription and redirects to the
 * caller's page.
 */
#include "paymentbackend.h"

#include "callablecall.h"
#include "paymentpages.h"
#include "randomtoken.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QTimer>
#include <http/httplistener.h>
#include <http/httprouter.h>

Q_LOGGING_CATEGORY(lcPaymentBackend, "quorvel.emulators.payment")

namespace qv::emulators {

namespace {

using http::HttpRequest;
using http::HttpResponse;
using Status = http::HttpStatus;
using Error = CallableCall::Error;

const QString customersPath = QStringLiteral("customers/");

// A given clock wins; without one, ledger timestamps come from the current UTC time.
PaymentLedger::Clock clockOrSystem(PaymentLedger::Clock clock)
{
    if (clock)
        return clock;
    return [] {
        return QDateTime::currentDateTimeUtc();
    };
}

// Where a payment page may send the browser: a web address, nothing that runs in the page.
std::optional<QUrl> webAddress(const QString &text)
{
    // StrictMode makes malformed text invalid instead of repairing it, and only http or https
    // addresses with a host pass. Example: an https address with a host passes, while a
    // javascript: address or a bare path gives nullopt.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return std::nullopt;
    }
    return url;
}

// The pages' addresses hold checkout and portal session ids: the same headers as every page of
// the system's own keep them out of caches, referrers and frames.
HttpResponse htmlPage(const QByteArray &html, Status status = Status::Ok,
                      const QList<QUrl> &formTargets = {})
{
    return HttpResponse::page(html, status, formTargets);
}

HttpResponse redirect(const QUrl &to)
{
    return HttpResponse::redirect(to);
}

HttpResponse pageNotFound()
{
    return htmlPage(PaymentPages::message(QStringLiteral("Not found"),
                                          QStringLiteral("This page does not exist.")),
                    Status::NotFound);
}

// Logs the store's code and message, then returns a fixed text, so users see a message without
// store details.
QString storeProblem(const backend::DatabaseError &failure)
{
    qCWarning(lcPaymentBackend) << "payment records store failed:" << failure.code()
                                << failure.message();
    return QStringLiteral("The payment records could not be read or written.");
}

} // namespace

PaymentBackend::PaymentBackend(std::shared_ptr<backend::AbstractDocumentStore> store,
                               PaymentBackendOptions options, QObject *parent)
    : QObject(parent)
    , m_router(std::make_unique<http::HttpRouter>())
    , m_server(std::make_unique<http::HttpListener>())
    , m_store(std::move(store))
    , m_options(std::move(options))
    , m_ledger(*m_store, clockOrSystem(m_options.clock))
{
    // Routes are registered here, but nothing answers until start has bound a port.
    addRoutes();
}

PaymentBackend::~PaymentBackend() = default;

bool PaymentBackend::start(QString *error)
{
    try {
        // Plans are seeded before listening, so no request is served before the catalogue exists;
        // a seeding failure stops start without listening.
        if (m_ledger.seedPlansIfEmpty(m_options.plans))
            qCInfo(lcPaymentBackend) << "seeded" << m_options.plans.size() << "plans";
    } catch (const backend::DatabaseError &failure) {
        if (error)
            *error = QStringLiteral("Cannot seed the plans: %1").arg(failure.message());
        return false;
    }
    // listen gives 0 on failure and otherwise the bound port, which for options.port 0 is the one
    // the system chose.
    m_port = m_server->listen(QHostAddress::LocalHost, m_options.port);
    if (m_port == 0) {
        if (error)
            *error = QStringLiteral("Cannot listen on 127.0.0.1 port %1.").arg(m_options.port);
        return false;
    }
    qCInfo(lcPaymentBackend) << "payment back end on" << baseUrl().toString();
    return true;
}

QUrl PaymentBackend::baseUrl() const
{
    // Only scheme, host and port are set; the functions below set or resolve a path on it.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    return url;
}

QUrl PaymentBackend::functionUrl(Function function) const
{
    QUrl url = baseUrl();
    switch (function) {
    case Function::CreateSubscription:
        // Each function's path is fixed here; CustomerPortal maps to /createPortalLink, the path
        // that createPortalLink is routed under.
        url.setPath(QStringLiteral("/createSubscription"));
        break;
    case Function::UpdateSubscription:
        url.setPath(QStringLiteral("/updateSubscription"));
        break;
    case Function::CancelSubscription:
        url.setPath(QStringLiteral("/cancelSubscription"));
        break;
    case Function::CustomerPortal:
        url.setPath(QStringLiteral("/createPortalLink"));
        break;
    }
    return url;
}

QUrl PaymentBackend::checkoutSuccessUrl() const
{
    return baseUrl().resolved(QUrl(QStringLiteral("/success.html")));
}

QUrl PaymentBackend::checkoutCancelUrl() const
{
    return baseUrl().resolved(QUrl(QStringLiteral("/cancel.html")));
}

QUrl PaymentBackend::portalReturnUrl() const
{
    return baseUrl().resolved(QUrl(QStringLiteral("/return.html")));
}

bool PaymentBackend::accountCreated(const QString &uid, const QString &email)
{
    // Rejects a uid that is not a plain id and an email that is blank after trimming. True only
    // means the record was scheduled.
    if (!RandomToken::isPlainId(uid) || email.trimmed().isEmpty())
        return false;
    // The timer is tied to this object, so a pending record is dropped if the back end is
    // destroyed first; the record is written on this object's thread after customerDelay.
    QTimer::singleShot(m_options.customerDelay, this,
                       [this, uid, email] { createCustomer(uid, email); });
    return true;
}

void PaymentBackend::addFreeUser(const QString &email)
{
    m_ledger.addFreeUser(email);
}

void PaymentBackend::createCustomer(const QString &uid, const QString &email)
{
    // Failures are only logged because no caller is waiting for an answer; customerReady is
    // emitted only once ensureCustomer has returned the id.
    try {
        const QString stripeId = m_ledger.ensureCustomer(uid, email);
        qCInfo(lcPaymentBackend) << "customer record ready for" << uid;
        emit customerReady(uid, stripeId);
    } catch (const backend::DatabaseError &failure) {
        storeProblem(failure);
    }
}

void PaymentBackend::addRoutes()
{
    using Arguments = QStringList;
    http::HttpRouter &router = *m_router;
    // Adapts a member function to the router's handler signature, dropping the path arguments
    // those functions do not take.
    const auto call = [this](HttpResponse (PaymentBackend::*function)(const HttpRequest &)) {
        return [this, function](const HttpRequest &request, const Arguments &) {
            return (this->*function)(request);
        };
    };
    const auto message = [](const QString &title, const QString &text) {
        // The message page is built once, when the route is added, and each request answers with
        // that copy.
        return [page = PaymentPages::message(title, text)](const HttpRequest &, const Arguments &) {
            return htmlPage(page);
        };
    };
    router.add({}, QStringLiteral("/createSubscription"),
               call(&PaymentBackend::createSubscription));
    router.add({}, QStringLiteral("/updateSubscription"),
               call(&PaymentBackend::updateSubscription));
    router.add({}, QStringLiteral("/cancelSubscription"),
               call(&PaymentBackend::cancelSubscription));
    router.add({}, QStringLiteral("/createPortalLink"), call(&PaymentBackend::createPortalLink));
    router.add({}, QStringLiteral("/emulator/accounts"), call(&PaymentBackend::registerAccount));
    // <arg> captures one path segment, which arrives as id[0]; the checkout page's two forms post
    // to the pay and cancel routes below.
    router.add("GET", QStringLiteral("/checkout/<arg>"),
               [this](const HttpRequest &, const Arguments &id) { return checkoutPage(id[0]); });
    router.add(
        "POST", QStringLiteral("/checkout/<arg>/pay"),
        [this](const HttpRequest &, const Arguments &id) { return finishCheckout(id[0], true); });
    router.add(
        "POST", QStringLiteral("/checkout/<arg>/cancel"),
        [this](const HttpRequest &, const Arguments &id) { return finishCheckout(id[0], false); });
    router.add("GET", QStringLiteral("/portal/<arg>"),
               [this](const HttpRequest &, const Arguments &id) { return portalPage(id[0]); });
    router.add(
        "GET", QStringLiteral("/success.html"),
        message(QStringLiteral("Payment complete"),
                QStringLiteral("Thank you. You can close this page and return to quorvel.")));
    router.add("GET", QStringLiteral("/cancel.html"),
               message(QStringLiteral("Payment cancelled"),
                       QStringLiteral("Nothing was charged. You can close this page.")));
    router.add("GET", QStringLiteral("/return.html"),
               message(QStringLiteral("Done"), QStringLiteral("You can close this page.")));
    // Any path not matched above gets the HTML not-found page, not a callable error.
    router.setFallback([](const HttpRequest &) { return pageNotFound(); });
    m_server->setHandler([this](const HttpRequest &request) { return m_router->route(request); });
}

HttpResponse PaymentBackend::createSubscription(const HttpRequest &request)
{
    const CallableCall call = CallableCall::read(
        request, {QStringLiteral("customerId"), QStringLiteral("priceId"), QStringLiteral("locale"),
                  QStringLiteral("successUrl"), QStringLiteral("cancelUrl")});
    if (!call.isValid())
        return call.invalidAnswer();
    // Both return addresses are checked before the store is touched, because finishCheckout later
    // redirects the browser to them.
    const auto successUrl = webAddress(call.member(QStringLiteral("successUrl")));
    const auto cancelUrl = webAddress(call.member(QStringLiteral("cancelUrl")));
    if (!successUrl || !cancelUrl) {
        return CallableCall::failure(Error::InvalidArgument,
                                     QStringLiteral("successUrl and cancelUrl must be web "
                                                    "addresses."));
    }
    const QString customerId = call.member(QStringLiteral("customerId"));
    const QString priceId = call.member(QStringLiteral("priceId"));
    // A malformed price id is refused without a store lookup; an unknown or inactive one is
    // refused after it.
    if (!RandomToken::isPlainId(priceId))
        return CallableCall::failure(Error::InvalidArgument, QStringLiteral("No such price."));
    try {
        const auto customer = m_ledger.findCustomer(customerId);
        if (!customer)
            return CallableCall::failure(Error::NotFound, QStringLiteral("No such customer."));
        if (!m_ledger.findActivePrice(priceId)) {
            return CallableCall::failure(Error::InvalidArgument,
                                         QStringLiteral("No such active price."));
        }
        // The session id is 32 random characters behind a cs_ prefix. It lives only in
        // m_checkouts, so every session is gone when the process stops.
        const QString sessionId = RandomToken::alphanumeric(QStringLiteral("cs_"), 32);
        // The ledger's customer document id is kept, not the caller's customerId, so later pages
        // read the customer document directly.
        m_checkouts.insert(sessionId, {customer->id, priceId, *successUrl, *cancelUrl});
        const QUrl url = baseUrl().resolved(QUrl(QStringLiteral("/checkout/") + sessionId));
        return CallableCall::result({{QLatin1String("url"), url.toString()}});
    } catch (const backend::DatabaseError &failure) {
        return CallableCall::failure(Error::Internal, storeProblem(failure));
    }
}

HttpResponse PaymentBackend::updateSubscription(const HttpRequest &request)
{
    const CallableCall call =
        CallableCall::read(request, {QStringLiteral("subscriptionId"), QStringLiteral("priceId")});
    if (!call.isValid())
        return call.invalidAnswer();
    const QString subscriptionId = call.member(QStringLiteral("subscriptionId"));
    const QString priceId = call.member(QStringLiteral("priceId"));
    try {
        // An id that is not a plain id is answered as not found, without a store lookup.
        const auto subscription = RandomToken::isPlainId(subscriptionId)
                                      ? m_ledger.findSubscription(subscriptionId)
                                      : std::nullopt;
        if (!subscription) {
            return CallableCall::failure(Error::NotFound, QStringLiteral("No such subscription."));
        }
        // Only a subscription whose status is active may change price; any other status gives
        // FailedPrecondition.
        if (subscription->fields.value(QStringLiteral("status")).toString() !=
            QLatin1String("active")) {
            return CallableCall::failure(Error::FailedPrecondition,
                                         QStringLiteral("The subscription is not active."));
        }
        const auto price =
            RandomToken::isPlainId(priceId) ? m_ledger.findActivePrice(priceId) : std::nullopt;
        if (!price) {
            return CallableCall::failure(Error::InvalidArgument,
                                         QStringLiteral("No such active price."));
        }
        // The answer repeats the requested ids and sets status to active without reading the
        // record again.
        m_ledger.switchPrice(*subscription, *price);
        return CallableCall::result({{QLatin1String("id"), subscriptionId},
                                     {QLatin1String("status"), QStringLiteral("active")},
                                     {QLatin1String("price"), priceId}});
    } catch (const backend::DatabaseError &failure) {
        return CallableCall::failure(Error::Internal, storeProblem(failure));
    }
}

HttpResponse PaymentBackend::cancelSubscription(const HttpRequest &request)
{
    const CallableCall call = CallableCall::read(request, {QStringLiteral("subscriptionId")});
    if (!call.isValid())
        return call.invalidAnswer();
    const QString subscriptionId = call.member(QStringLiteral("subscriptionId"));
    try {
        const auto subscription = RandomToken::isPlainId(subscriptionId)
                                      ? m_ledger.findSubscription(subscriptionId)
                                      : std::nullopt;
        if (!subscription) {
            return CallableCall::failure(Error::NotFound, QStringLiteral("No such subscription."));
        }
        // Only a subscription already marked canceled is refused; any other status, not only
        // active, may be cancelled.
        if (subscription->fields.value(QStringLiteral("status")).toString() ==
            QLatin1String("canceled")) {
            return CallableCall::failure(Error::FailedPrecondition,
                                         QStringLiteral("The subscription is already "
                                                        "canceled."));
        }
        m_ledger.cancel(*subscription);
        return CallableCall::result({{QLatin1String("id"), subscriptionId},
                                     {QLatin1String("status"), QStringLiteral("canceled")}});
    } catch (const backend::DatabaseError &failure) {
        return CallableCall::failure(Error::Internal, storeProblem(failure));
    }
}

HttpResponse PaymentBackend::createPortalLink(const HttpRequest &request)
{
    const CallableCall call =
        CallableCall::read(request, {QStringLiteral("customerId"), QStringLiteral("successUrl")});
    if (!call.isValid())
        return call.invalidAnswer();
    // The portal page's return link is this successUrl, so it gets the same web-address check as
    // the checkout addresses.
    const auto returnUrl = webAddress(call.member(QStringLiteral("successUrl")));
    if (!returnUrl) {
        return CallableCall::failure(Error::InvalidArgument,
                                     QStringLiteral("successUrl must be a web address."));
    }
    try {
        const auto customer = m_ledger.findCustomer(call.member(QStringLiteral("customerId")));
        if (!customer)
            return CallableCall::failure(Error::NotFound, QStringLiteral("No such customer."));
        // Portal sessions are never removed or marked used, so a portal address keeps working as
        // long as the process runs.
        const QString sessionId = RandomToken::alphanumeric(QStringLiteral("bps_"), 32);
        m_portals.insert(sessionId, {customer->id, *returnUrl});
        const QUrl url = baseUrl().resolved(QUrl(QStringLiteral("/portal/") + sessionId));
        return CallableCall::result({{QLatin1String("url"), url.toString()}});
    } catch (const backend::DatabaseError &failure) {
        return CallableCall::failure(Error::Internal, storeProblem(failure));
    }
}

HttpResponse PaymentBackend::registerAccount(const HttpRequest &request)
{
    // This route writes customer records: only the back end that was given the key may call it.
    if (m_options.accountsKey.isEmpty() ||
        !RandomToken::equalSecret(request.header("authorization"),
                                  "Bearer " + m_options.accountsKey)) {
        // With no configured key every call is refused here, before the header is compared, so an
        // empty key can never be matched.
        return CallableCall::failure(Error::Unauthenticated,
                                     QStringLiteral("The call does not carry the accounts key."));
    }
    const CallableCall call =
        CallableCall::read(request, {QStringLiteral("uid"), QStringLiteral("email")});
    if (!call.isValid())
        return call.invalidAnswer();
    // accountCreated only schedules the record, so a success answer comes before the customer
    // record exists.
    if (!accountCreated(call.member(QStringLiteral("uid")), call.member(QStringLiteral("email"))))
        return CallableCall::failure(Error::InvalidArgument, QStringLiteral("Unusable uid."));
    return CallableCall::result({});
}

HttpResponse PaymentBackend::checkoutPage(const QString &sessionId)
{
    const auto session = m_checkouts.constFind(sessionId);
    if (session == m_checkouts.constEnd())
        return pageNotFound();
    // A completed session shows a plain message with status 200, while finishCheckout answers 409
    // for the same state.
    if (session->completed) {
        return htmlPage(PaymentPages::message(QStringLiteral("Checkout"),
                                              QStringLiteral("This checkout is complete.")));
    }
    try {
        // The customer, the active price and its product are read again on each view, so a price
        // made inactive after the session was created makes the page answer 410.
        const backend::StoredDocument customer =
            m_store->get(customersPath + session->customerDocumentId);
        const auto price = m_ledger.findActivePrice(session->priceId);
        const backend::StoredDocument product =
            price ? m_store->get(QStringLiteral("products/") + price->productId)
                  : backend::StoredDocument();
        if (!customer.exists || !price || !product.exists) {
            return htmlPage(PaymentPages::message(QStringLiteral("Checkout"),
                                                  QStringLiteral("This plan is no longer "
                                                                 "offered.")),
                            Status::Gone);
        }
        // Paying or cancelling posts a form that is sent on to the caller's pages.
        return htmlPage(PaymentPages::checkout(
                            sessionId, customer.data.value(QStringLiteral("email")).toString(),
                            product.data.value(QStringLiteral("name")).toString(),
                            PaymentPages::formatPrice(
                                price->price.value(QStringLiteral("unit_amount")).toInt(),
                                price->price.value(QStringLiteral("currency")).toString())),
                        Status::Ok, {session->successUrl, session->cancelUrl});
    } catch (const backend::DatabaseError &failure) {
        return htmlPage(PaymentPages::message(QStringLiteral("Error"), storeProblem(failure)),
                        Status::InternalServerError);
    }
}

HttpResponse PaymentBackend::finishCheckout(const QString &sessionId, bool pay)
{
    const auto session = m_checkouts.find(sessionId);
    if (session == m_checkouts.end())
        return pageNotFound();
    if (session->completed) {
        return htmlPage(PaymentPages::message(QStringLiteral("Checkout"),
                                              QStringLiteral("This checkout is complete.")),
                        Status::Conflict);
    }
    // Cancelling leaves the session open and only redirects, so the same checkout can still be
    // paid later.
    if (!pay)
        return redirect(session->cancelUrl);
    try {
        const auto price = m_ledger.findActivePrice(session->priceId);
        if (!price) {
            return htmlPage(PaymentPages::message(QStringLiteral("Checkout"),
                                                  QStringLiteral("This plan is no longer "
                                                                 "offered.")),
                            Status::Gone);
        }
        // The session is marked completed only after the ledger write returns; a store failure
        // throws first and leaves it payable.
        m_ledger.startSubscription(session->customerDocumentId, *price);
        session->completed = true;
        return redirect(session->successUrl);
    } catch (const backend::DatabaseError &failure) {
        return htmlPage(PaymentPages::message(QStringLiteral("Error"), storeProblem(failure)),
                        Status::InternalServerError);
    }
}

HttpResponse PaymentBackend::portalPage(const QString &sessionId)
{
    const auto session = m_portals.constFind(sessionId);
    if (session == m_portals.constEnd())
        return pageNotFound();
    try {
        const QString customerPath = customersPath + session->customerDocumentId;
        const backend::StoredDocument customer = m_store->get(customerPath);
        const backend::QueryResult subscriptions =
            m_store->query(backend::DocumentQuery(customerPath + QStringLiteral("/subscriptions")));
        QList<PaymentPages::PortalRow> rows;
        for (const backend::StoredDocument &subscription : subscriptions) {
            const QString productId = subscription.data.value(QStringLiteral("product")).toString();
            const QString priceId = subscription.data.value(QStringLiteral("price")).toString();
            // Each row starts from the stored product id, an empty string and the subscription's
            // status. The plan name and price replace those only when both ids are plain and the
            // documents exist.
            PaymentPages::PortalRow row{
                productId, QString(), subscription.data.value(QStringLiteral("status")).toString()};
            if (RandomToken::isPlainId(productId) && RandomToken::isPlainId(priceId)) {
                const QString productPath = QStringLiteral("products/") + productId;
                const backend::StoredDocument product = m_store->get(productPath);
                if (product.exists)
                    row.plan = product.data.value(QStringLiteral("name")).toString();
                const backend::StoredDocument price =
                    m_store->get(productPath + QStringLiteral("/prices/") + priceId);
                if (price.exists) {
                    row.price = PaymentPages::formatPrice(
                        price.data.value(QStringLiteral("unit_amount")).toInt(),
                        price.data.value(QStringLiteral("currency")).toString());
                }
            }
            rows.append(row);
        }
        const QString email = customer.data.value(QStringLiteral("email")).toString();
        // The return link is the successUrl checked in createPortalLink.
        return htmlPage(PaymentPages::portal(email, rows, session->returnUrl));
    } catch (const backend::DatabaseError &failure) {
        return htmlPage(PaymentPages::message(QStringLiteral("Error"), storeProblem(failure)),
                        Status::InternalServerError);
    }
}

} // namespace qv::emulators
