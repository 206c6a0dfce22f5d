#pragma once

#include <QCoroTask>
#include <QUrl>

/// Opens web addresses outside the application, in the user's default browser.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    /// Whether the system has an application that opens url. Throws PaymentError when the
    /// opener cannot be asked.
    virtual QCoro::Task<bool> canOpen(QUrl url) = 0;
    /// Hands url to the default browser (never a view inside the application) and completes
    /// once the request has been handed over, with what the system says about the opening.
    /// Throws PaymentError when the request cannot be handed over.
    virtual QCoro::Task<bool> openExternal(QUrl url) = 0;
};
