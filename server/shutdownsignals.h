#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace qv::server {

/// Turns SIGTERM and SIGINT into a clean quit of the event loop, so that connections close and
/// the stores shut down in order. One per process.
class ShutdownSignals : public QObject
{
    Q_OBJECT
public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override;

signals:
    void requested();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace qv::server
