#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

/// What the summary screen asks of the person in front of it: where to save the archive, and
/// short messages at the bottom of the page. The screen uses QtSummaryPrompts; tests answer
/// from a script. Neither operation throws.
class SummaryPrompts
{
public:
    virtual ~SummaryPrompts() = default;

    /// The path chosen in a save-file dialog, or nothing when it was cancelled or closed.
    /// extension is the one allowed file extension, without its dot.
    virtual QCoro::Task<std::optional<QString>>
    chooseSaveFile(QString title, QString defaultFileName, QString extension) = 0;
    virtual void showShortMessage(const QString &text) = 0;
};
