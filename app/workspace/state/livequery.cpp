/*
 * Keeps at most one database subscription alive and drops results that reach it from replaced
 * ones. restart() and stop() both raise m_generation, and each callback carries the generation
 * current when it was made, so deliver() and fail() ignore anything from an older subscription.
 * Every status change ends in changed().
 */
#include "livequery.h"

#include "workspacelog.h"

#include <shell/errorboundary.h>

LiveQuery::LiveQuery(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
{}

LiveQuery::~LiveQuery() = default;

void LiveQuery::restart(const qv::client::Query &query)
{
    // The old subscription is destroyed before the new one starts, so the two never run together.
    m_subscription.reset();
    const quint64 generation = ++m_generation;
    m_status = Status::Waiting;
    // The previous result is cleared, so while Waiting a pane never reads rows of the replaced
    // query.
    m_snapshot = {};
    m_error.reset();
    m_subscription = query.snapshots(
        ErrorBoundary::guard(QStringLiteral("LiveQuery ") + m_name,
                             [this, generation](const qv::client::QuerySnapshot &snapshot) {
                                 deliver(generation, snapshot);
                             }),
        ErrorBoundary::guard(QStringLiteral("LiveQuery ") + m_name,
                             [this, generation](const qv::client::BackendError &error) {
                                 fail(generation, error);
                             }));
    emit changed();
}

void LiveQuery::stop()
{
    m_subscription.reset();
    ++m_generation;
    m_status = Status::Idle;
    m_snapshot = {};
    m_error.reset();
    emit changed();
}

bool LiveQuery::isSubscribed() const
{
    return m_subscription && m_subscription->isActive();
}

void LiveQuery::deliver(quint64 generation, const qv::client::QuerySnapshot &snapshot)
{
    // A late callback of a replaced subscription carries an older generation and is ignored here.
    if (generation != m_generation)
        return;
    m_status = Status::Ready;
    m_snapshot = snapshot;
    emit changed();
}

void LiveQuery::fail(quint64 generation, const qv::client::BackendError &error)
{
    if (generation != m_generation)
        return;
    qCWarning(lcWorkspace) << "live query" << m_name << "failed:" << error.text();
    m_status = Status::Failed;
    m_error = error;
    emit changed();
}
