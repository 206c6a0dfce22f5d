/*
 * Stores a payment failure's message with a UTF-8 copy that what() can return. currentText
 * rethrows the exception being handled and maps each known type to its text.
 */
#include "paymenterror.h"

#include <client/core/backenderror.h>
#include <db_schema/recorderror.h>

PaymentError::PaymentError(const QString &message)
    : m_message(message)
    , m_utf8(message.toUtf8())
{}

QString PaymentError::currentText()
{
    try {
        // A bare rethrow with no active exception calls std::terminate, so this works only inside
        // a catch block.
        throw;
    } catch (const qv::client::BackendError &error) {
        return error.text();
    } catch (const RecordError &error) {
        return error.message();
    } catch (const PaymentError &error) {
        // PaymentError derives from std::exception, so it has to be caught before the
        // std::exception handler below.
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
