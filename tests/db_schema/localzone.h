#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <time.h>

/// Sets the process's local time zone (a POSIX TZ rule, so no zone database is needed) for the
/// lifetime of the object and restores the previous one afterwards.
class LocalZone
{
public:
    explicit LocalZone(const char *rule)
        : m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
        , m_previous(qgetenv("TZ"))
    {
        apply(rule);
    }
    ~LocalZone()
    {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

    static void apply(const char *rule)
    {
        qputenv("TZ", QByteArray(rule));
        tzset();
    }

private:
    bool m_hadPrevious;
    QByteArray m_previous;
};

// Central European time with its summer time, and two fixed offsets.
inline constexpr const char *berlinRule = "CET-1CEST,M3.5.0,M10.5.0/3";
inline constexpr const char *utcRule = "UTC0";
inline constexpr const char *minusThreeRule = "<-03>3";
