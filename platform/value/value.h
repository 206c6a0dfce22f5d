#pragma once

#include "timestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

class Value;
class ValueMap;
using ValueList = QList<Value>;

/// The value of stored and transported data: null, truth value, 64-bit integer, double, text,
/// bytes, timestamp, list and insertion-ordered string-keyed map.
///
/// A Value is immutable; lists and maps are shared between copies. Accessors for another type
/// than the value's return an empty value of the asked type, so callers check type() first
/// wherever the difference matters.
class Value
{
public:
    enum class Type
    {
        Null,
        Bool,
        Int,
        Double,
        String,
        Bytes,
        Timestamp,
        List,
        Map
    };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b);
    Value(int i);
    Value(qint64 i);
    Value(double d);
    Value(const QString &s);
    Value(QString &&s);
    Value(const char *utf8);
    Value(const QByteArray &bytes);
    Value(QByteArray &&bytes);
    Value(Timestamp t);
    Value(const ValueList &list);
    Value(ValueList &&list);
    Value(const QStringList &list);
    Value(const ValueMap &map);
    Value(ValueMap &&map);

    Type type() const { return static_cast<Type>(m_data.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isString() const { return type() == Type::String; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isTimestamp() const { return type() == Type::Timestamp; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    bool toBool() const;
    qint64 toInt() const;
    /// The double, or the integer converted to double.
    double toDouble() const;
    QString toString() const;
    QByteArray toBytes() const;
    Timestamp toTimestamp() const;
    const ValueList &toList() const;
    const ValueMap &toMap() const;

    /// The name of a type as shown in diagnostics ("null", "text", "integer", ...).
    static QString typeName(Type type);
    QString typeName() const { return typeName(type()); }

    /// A readable, JSON-like text form for diagnostics and test failure messages.
    QString toDebugString() const;

    friend bool operator==(const Value &a, const Value &b);

private:
    using ListPtr = std::shared_ptr<const ValueList>;
    using MapPtr = std::shared_ptr<const ValueMap>;
    std::variant<std::monostate, bool, qint64, double, QString, QByteArray, Timestamp, ListPtr,
                 MapPtr>
        m_data;
};

/// A string-keyed map that keeps its keys in insertion order.
///
/// Replacing the value of an existing key keeps the key where it was. Lookups are linear, which
/// suits the small maps of records and messages.
class ValueMap
{
public:
    using Entry = std::pair<QString, Value>;
    using const_iterator = std::vector<Entry>::const_iterator;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);

    /// The map of entries in their order, in time linear in their number (insert() one by one
    /// takes quadratic time). std::nullopt when a key repeats; repeatedKey then names it.
    static std::optional<ValueMap> fromEntries(std::vector<Entry> entries,
                                               QString *repeatedKey = nullptr);

    void insert(const QString &key, const Value &value);
    bool remove(const QString &key);
    bool contains(const QString &key) const;
    /// The value of key, or a null value when the key is missing.
    Value value(const QString &key) const;
    const Value *find(const QString &key) const;
    QStringList keys() const;

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

    /// Equal when both hold the same keys in the same order with equal values.
    friend bool operator==(const ValueMap &a, const ValueMap &b)
    {
        return a.m_entries == b.m_entries;
    }

private:
    friend class CheckedDecoder;

    std::vector<Entry> m_entries;
};

} // namespace qv

QDebug operator<<(QDebug debug, const qv::Value &value);
