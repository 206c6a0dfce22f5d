/*
 * Converts a price document between its stored map and Price. It reads through RecordReader with
 * "Price" as the record kind and writes the four fields back in a fixed order.
 */
#include "price.h"

#include "optionalfield.h"

#include <db_schema/recordreader.h>

Price Price::fromJson(const qv::ValueMap &document)
{
    const RecordReader reader(document, QStringLiteral("Price"));
    Price price;
    price.id = reader.text(QStringLiteral("id"), QString());
    price.currency = reader.text(QStringLiteral("currency"), QString());
    // isPresent guards the typed reads, so an absent amount or flag keeps its default (0, false)
    // instead of failing the read.
    if (isPresent(document, QStringLiteral("unit_amount")))
        price.unit_amount = reader.wholeNumber(QStringLiteral("unit_amount"));
    if (isPresent(document, QStringLiteral("active")))
        price.active = reader.truthValue(QStringLiteral("active"));
    return price;
}

qv::ValueMap Price::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("currency"), currency},
        {QStringLiteral("unit_amount"), unit_amount},
        {QStringLiteral("active"), active},
    };
}
