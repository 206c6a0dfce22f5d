#include "livequeryhub.h"

#include "documentid.h"

#include <QPointer>
#include <algorithm>
#include <optional>
#include <value/messagecodec.h>

namespace qv::backend {

struct LiveQueryHub::View
{
    QByteArray key;
    DocumentQuery query;
    QueryResult result;
    // False until the first run, and again when only a run can bring the result up to date.
    bool current = false;
    // Bumped whenever the result changes; subscribers remember the one they were given.
    quint64 version = 0;
    QList<quint64> subscribers;
};

struct LiveQueryHub::Subscriber
{
    quint64 id = 0;
    QByteArray view;
    ResultHandler onResult;
    ErrorHandler onError;
    std::optional<quint64> delivered;
    // Set when an error ended it; it stays known until that error is delivered, so that a
    // handler that removes it before then keeps the error from reaching it.
    bool ended = false;
};

namespace {

qsizetype positionOf(const QueryResult &result, const QString &id)
{
    const auto it = std::lower_bound(result.begin(), result.end(), id,
                                     [](const StoredDocument &document, const QString &wanted) {
                                         return DocumentId::lessThan(document.id, wanted);
                                     });
    return it - result.begin();
}

} // namespace

LiveQueryHub::LiveQueryHub(Runner runner, Check check, QObject *parent)
    : QObject(parent)
    , m_runner(std::move(runner))
    , m_check(std::move(check))
{
    m_deliveryTimer.setSingleShot(true);
    m_deliveryTimer.setInterval(0);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &LiveQueryHub::deliver);
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &LiveQueryHub::deliver);
}

void LiveQueryHub::retryOn(const QString &code, int delayMs)
{
    m_retryCode = code;
    m_retryTimer.setInterval(delayMs);
}

LiveQueryHub::~LiveQueryHub() = default;

quint64 LiveQueryHub::subscribe(const DocumentQuery &query, ResultHandler onResult,
                                ErrorHandler onError)
{
    const QByteArray key = keyOf(query);
    std::shared_ptr<View> &view = m_views[key];
    if (!view) {
        view = std::make_shared<View>();
        view->key = key;
        view->query = query;
        m_viewsByCollection[query.collection()].append(view.get());
    }
    auto subscriber = std::make_shared<Subscriber>();
    subscriber->id = m_nextSubscriber++;
    subscriber->view = key;
    subscriber->onResult = std::move(onResult);
    subscriber->onError = std::move(onError);
    view->subscribers.append(subscriber->id);
    m_subscribers.insert(subscriber->id, subscriber);
    scheduleDelivery();
    return subscriber->id;
}

quint64 LiveQueryHub::subscribeWith(const DocumentQuery &query, QueryResult result,
                                    ResultHandler onResult, ErrorHandler onError)
{
    const QByteArray key = keyOf(query);
    if (!m_views.contains(key)) {
        auto view = std::make_shared<View>();
        view->key = key;
        view->query = query;
        view->result = std::move(result);
        view->current = true;
        view->version = 1;
        m_views.insert(key, view);
        m_viewsByCollection[query.collection()].append(view.get());
    }
    return subscribe(query, std::move(onResult), std::move(onError));
}

void LiveQueryHub::unsubscribe(quint64 subscriber)
{
    const std::shared_ptr<Subscriber> gone = m_subscribers.take(subscriber);
    // An ended subscriber's result is gone already; another of the same query may have come.
    if (!gone || gone->ended)
        return;
    const auto it = m_views.constFind(gone->view);
    if (it == m_views.constEnd())
        return;
    (*it)->subscribers.removeOne(subscriber);
    if ((*it)->subscribers.isEmpty())
        dropView(gone->view);
}

bool LiveQueryHub::isActive(quint64 subscriber) const
{
    const std::shared_ptr<Subscriber> known = m_subscribers.value(subscriber);
    return known && !known->ended;
}

bool LiveQueryHub::watches(const QString &collection) const
{
    return m_viewsByCollection.contains(collection);
}

void LiveQueryHub::documentChanged(const QString &collection, const QString &id,
                                   const ValueMap *data)
{
    const auto it = m_viewsByCollection.constFind(collection);
    if (it == m_viewsByCollection.constEnd())
        return;
    bool touched = false;
    for (View *view : *it) {
        // A result that is to run anyway reads the change then.
        if (view->current && apply(*view, id, data))
            touched = true;
    }
    if (touched)
        scheduleDelivery();
}

void LiveQueryHub::collectionChanged(const QString &collection)
{
    const auto it = m_viewsByCollection.constFind(collection);
    if (it == m_viewsByCollection.constEnd())
        return;
    for (View *view : *it)
        view->current = false;
    scheduleDelivery();
}

void LiveQueryHub::everythingChanged()
{
    if (m_views.isEmpty())
        return;
    for (const std::shared_ptr<View> &view : std::as_const(m_views))
        view->current = false;
    scheduleDelivery();
}

QByteArray LiveQueryHub::keyOf(const DocumentQuery &query)
{
    ValueList parts{query.collection(), qint64(query.limit())};
    for (const QueryCondition &condition : query.conditions())
        parts << condition.field << qint64(condition.op) << condition.value;
    return MessageCodec::encode(Value(parts));
}

// Brings the result up to date with one document's change, or marks it for a run when the
// document alone cannot tell (a full limited result losing one). True when it changed or
// is to run.
bool LiveQueryHub::apply(View &view, const QString &id, const ValueMap *data)
{
    QueryResult &result = view.result;
    const qsizetype at = positionOf(result, id);
    const bool wasIn = at < result.size() && result[at].id == id;
    const bool isIn = data && view.query.matches(*data);
    const int limit = view.query.limit();
    const bool full = limit > 0 && result.size() >= limit;
    if (!wasIn && !isIn)
        return false;
    if (wasIn && isIn) {
        if (result[at].data == *data)
            return false;
        result[at].data = *data;
    } else if (wasIn) {
        if (full) {
            // The document that now comes next is unknown here.
            view.current = false;
            return true;
        }
        result.removeAt(at);
    } else {
        // Past the last document of a full result it stays out.
        if (full && at >= result.size())
            return false;
        result.insert(at, {id, view.query.collection() + QLatin1Char('/') + id, true, *data});
        if (limit > 0 && result.size() > limit)
            result.removeLast();
    }
    ++view.version;
    return true;
}

void LiveQueryHub::scheduleDelivery()
{
    if (!m_deliveryTimer.isActive())
        m_deliveryTimer.start();
}

void LiveQueryHub::deliver()
{
    struct Delivery
    {
        std::shared_ptr<Subscriber> subscriber;
        QueryResult result;
        std::optional<DatabaseError> error;
        quint64 version = 0;
    };
    QList<Delivery> deliveries;
    const QList<std::shared_ptr<View>> views = m_views.values();
    for (const std::shared_ptr<View> &view : views) {
        std::optional<DatabaseError> error;
        try {
            if (!view->current) {
                QueryResult result = m_runner(view->query);
                if (view->version == 0 || result != view->result) {
                    view->result = std::move(result);
                    ++view->version;
                }
                view->current = true;
            }
            const bool due =
                std::any_of(view->subscribers.cbegin(), view->subscribers.cend(), [&](quint64 id) {
                    return m_subscribers.value(id)->delivered != view->version;
                });
            if (!due)
                continue;
            if (m_check)
                m_check(view->query);
        } catch (const DatabaseError &failure) {
            if (!m_retryCode.isEmpty() && failure.code() == m_retryCode) {
                if (!m_retryTimer.isActive())
                    m_retryTimer.start();
                continue;
            }
            error = failure;
        }
        for (const quint64 id : std::as_const(view->subscribers)) {
            const std::shared_ptr<Subscriber> subscriber = m_subscribers.value(id);
            if (error || subscriber->delivered != view->version)
                deliveries.append({subscriber, view->result, error, view->version});
        }
        if (error) {
            for (const quint64 id : std::as_const(view->subscribers))
                m_subscribers.value(id)->ended = true;
            dropView(view->key);
        }
    }
    // In the order of subscription, as the subscribers asked.
    std::sort(deliveries.begin(), deliveries.end(), [](const Delivery &a, const Delivery &b) {
        return a.subscriber->id < b.subscriber->id;
    });
    const QPointer<LiveQueryHub> self = this;
    for (const Delivery &delivery : std::as_const(deliveries)) {
        if (!self)
            return;
        Subscriber &subscriber = *delivery.subscriber;
        // A subscriber that a handler of this turn removed hears nothing more.
        if (delivery.error) {
            if (m_subscribers.remove(subscriber.id) && subscriber.onError)
                subscriber.onError(*delivery.error);
            continue;
        }
        if (!m_subscribers.contains(subscriber.id))
            continue;
        subscriber.delivered = delivery.version;
        if (subscriber.onResult)
            subscriber.onResult(delivery.result);
    }
}

void LiveQueryHub::dropView(const QByteArray &key)
{
    const std::shared_ptr<View> view = m_views.take(key);
    if (!view)
        return;
    const auto it = m_viewsByCollection.find(view->query.collection());
    if (it == m_viewsByCollection.end())
        return;
    it->removeOne(view.get());
    if (it->isEmpty())
        m_viewsByCollection.erase(it);
}

} // namespace qv::backend
