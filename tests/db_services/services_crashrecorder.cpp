/*
 * Records, in arrival order, every method call that the code under test sends on the crash
 * reporter channel of the native messenger, and answers each with success. Accessors give filtered
 * views of those records. The constructor installs the handler and the destructor removes it.
 * Reports arrive asynchronously, so callers run settle before reading or clearing.
 */
#include "services_crashrecorder.h"

#include <QCoreApplication>
#include <client/crashreporter/crashreporterclient.h>
#include <engine/methodchannel.h>

using qv::client::CrashReporterClient;
using qv::engine::MethodCall;
using qv::engine::MethodChannel;
using qv::engine::MethodResponder;

CrashRecorder::CrashRecorder(qv::engine::BinaryMessenger *native)
    : m_native(native)
{
    // Only the handler is kept: the destructor reaches the same registration through a new channel
    // with the same name.
    const MethodChannel channel(m_native, CrashReporterClient::channelName());
    channel.setMethodCallHandler([this](const MethodCall &call, const MethodResponder &r) {
        m_calls.append({call.method, call.arguments.toMap()});
        // Answering success means the reporting side never sees a refusal here; the
        // refusing-reporter test sets its own handler for that case.
        r.success();
    });
}

CrashRecorder::~CrashRecorder()
{
    if (m_native)
        MethodChannel(m_native, CrashReporterClient::channelName()).setMethodCallHandler({});
}

void CrashRecorder::settle() const
{
    // Twenty passes is a fixed budget, not a wait on a condition: a report that needs more turns
    // of the event loop would be missed.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

QStringList CrashRecorder::lines() const
{
    QStringList result;
    for (const Call &call : m_calls)
        if (call.method == QLatin1String("log"))
            result.append(call.arguments.value(QStringLiteral("message")).toString());
    return result;
}

QStringList CrashRecorder::userIdentifiers() const
{
    QStringList result;
    for (const Call &call : m_calls)
        if (call.method == QLatin1String("setUserIdentifier"))
            result.append(call.arguments.value(QStringLiteral("identifier")).toString());
    return result;
}

QList<QPair<QString, QString>> CrashRecorder::customKeys() const
{
    QList<QPair<QString, QString>> result;
    for (const Call &call : m_calls)
        if (call.method == QLatin1String("setCustomKey"))
            result.append({call.arguments.value(QStringLiteral("key")).toString(),
                           call.arguments.value(QStringLiteral("value")).toString()});
    return result;
}

QStringList CrashRecorder::transcript() const
{
    QStringList result;
    for (const Call &call : m_calls) {
        QStringList values;
        // Values follow the map's own iteration order, and booleans become 0 or 1. A setCustomKey
        // call with key caseId and value c1 reads setCustomKey(caseId|c1).
        for (const auto &[key, value] : call.arguments)
            values.append(value.isBool() ? QString::number(int(value.toBool())) : value.toString());
        result.append(call.method + QLatin1Char('(') + values.join(QLatin1Char('|')) +
                      QLatin1Char(')'));
    }
    return result;
}
