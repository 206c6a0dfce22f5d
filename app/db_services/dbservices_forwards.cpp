/*
 * Forwards DBServices calls to PDF conversion and SharedDialogs. Each function moves its arguments
 * on and returns the callee's task or result unchanged, with no reporting or state of its own.
 */
#include "dbservices.h"

#include <db_services/conversion/pdfconversion.h>
#include <dialogs/shareddialogs.h>

QCoro::Task<bool> DBServices::convertPdfToTxt(QString pdfFile, QString outputPrefix,
                                              QString documentId)
{
    // This function has no co_await of its own, so it returns PdfConversion's task as is, and
    // failures behave as that function defines.
    return PdfConversion::convertPdfToTxt(std::move(pdfFile), std::move(outputPrefix),
                                          std::move(documentId));
}

QCoro::Task<> DBServices::infoDialog(QWidget *context, QString title, QString text, DialogIcon icon)
{
    return SharedDialogs::infoDialog(context, std::move(title), std::move(text), icon);
}

QCoro::Task<std::optional<bool>> DBServices::confirmationDialog(QWidget *context, QString message)
{
    return SharedDialogs::confirmationDialog(context, std::move(message));
}

QCoro::Task<std::optional<QString>> DBServices::inputDialog(QWidget *context, QString title,
                                                            QString label, QString initialText)
{
    return SharedDialogs::inputDialog(context, std::move(title), std::move(label),
                                      std::move(initialText));
}

QCoro::Task<std::optional<QVariantMap>> DBServices::inputVersionName(QWidget *context, QString note)
{
    return SharedDialogs::inputVersionName(context, std::move(note));
}

void DBServices::setTrayIcon(bool hasUnread, const QWidget *context)
{
    // Static and synchronous, so no DBServices instance is needed.
    SharedDialogs::setTrayIcon(hasUnread, context);
}
