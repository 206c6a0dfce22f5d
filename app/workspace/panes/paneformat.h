#pragma once

#include <QString>
#include <value/timestamp.h>

/// The sizes and times as the pane rows write them. Times are shown in local time with the
/// operating system's locale, whatever the interface language.
class PaneFormat
{
public:
    /// The scaled size with one decimal, a blank and the unit ("0.0 Bytes", "1.5 KB").
    static QString size(qint64 bytes);
    /// "dd/MM/yyyy".
    static QString date(const qv::Timestamp &time);
    /// "dd/MM/yyyy, HH:mm".
    static QString dateTime(const qv::Timestamp &time);
};
