#pragma once

#include <QByteArray>
#include <value/value.h>

/// Reads JSON text into a Value, keeping the members of every object in the order of the text
/// (QJsonObject sorts them, which loses the order an upload form must be sent in).
///
/// Objects become ValueMap (a repeated member keeps its first place and its last value),
/// arrays ValueList, integers without fraction or exponent that fit 64 bits Int, other numbers
/// Double.
class OrderedJson
{
public:
    /// Throws ConversionError when text is not one well-formed UTF-8 JSON value.
    static qv::Value parse(const QByteArray &text);
};
