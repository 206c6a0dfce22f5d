/*
 * Converts invoice records. fromJson reads period_end, in whole seconds, through RecordReader and
 * treats only the text "paid" as paid; toJson writes the period as record-time text together with
 * the paid flag.
 */
#include "invoice.h"

#include <db_schema/recorderror.h>
#include <db_schema/recordreader.h>
#include <db_schema/recordtime.h>
#include <limits>

Invoice Invoice::fromJson(const qv::ValueMap &document)
{
    const RecordReader reader(document, QStringLiteral("Invoice"));
    const qint64 seconds = reader.wholeNumber(QStringLiteral("period_end"));
    // Milliseconds must stay representable; no real period ends that far off.
    constexpr qint64 limit = std::numeric_limits<qint64>::max() / 1000;
    if (seconds > limit || seconds < -limit) {
        throw RecordError(
            QStringLiteral("Invalid value for key \"period_end\" in Invoice: %1 is out of range")
                .arg(seconds));
    }
    Invoice invoice;
    invoice.period = QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::LocalTime);
    const qv::Value status = document.value(QStringLiteral("status"));
    // A missing, null, non-text or any other status, such as "open", counts as unpaid and is not
    // rejected.
    invoice.paid = status.isString() && status.toString() == QLatin1String("paid");
    return invoice;
}

qv::ValueMap Invoice::toJson() const
{
    return {
        {QStringLiteral("period"), RecordTime::toText(qv::Timestamp::fromDateTime(period))},
        {QStringLiteral("paid"), paid},
    };
}
