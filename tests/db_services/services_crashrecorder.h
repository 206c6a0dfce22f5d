#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <engine/binarymessenger.h>
#include <value/value.h>

/// Stands in for the native crash reporter: records every call that arrives on its channel.
class CrashRecorder
{
public:
    struct Call
    {
        QString method;
        qv::ValueMap arguments;
    };

    /// Serves the crash reporter channel on the native side of a messenger pair.
    explicit CrashRecorder(qv::engine::BinaryMessenger *native);
    ~CrashRecorder();
    CrashRecorder(const CrashRecorder &) = delete;
    CrashRecorder &operator=(const CrashRecorder &) = delete;

    /// Lets the fire-and-forget reports in flight arrive.
    void settle() const;
    void clear() { m_calls.clear(); }

    const QList<Call> &calls() const { return m_calls; }
    QStringList lines() const;
    QStringList userIdentifiers() const;
    QList<QPair<QString, QString>> customKeys() const;

    /// Calls as "method(argument values joined by |)", for whole-sequence comparisons.
    QStringList transcript() const;

private:
    qv::engine::BinaryMessenger *m_native;
    QList<Call> m_calls;
};
