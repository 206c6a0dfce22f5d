#pragma once

#include <QString>
#include <value/value.h>

/// Whether the document holds key with a value other than null; the payment records give
/// missing and null fields their defaults.
inline bool isPresent(const qv::ValueMap &document, const QString &key)
{
    const qv::Value *value = document.find(key);
    return value && !value->isNull();
}
