#include "value.h"

#include <QDebug>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace qv {

Value::Value(bool b)
    : m_data(b)
{}

Value::Value(int i)
    : m_data(qint64(i))
{}

Value::Value(qint64 i)
    : m_data(i)
{}

Value::Value(double d)
    : m_data(d)
{}

Value::Value(const QString &s)
    : m_data(s)
{}

Value::Value(QString &&s)
    : m_data(std::move(s))
{}

Value::Value(const char *utf8)
    : m_data(QString::fromUtf8(utf8))
{}

Value::Value(const QByteArray &bytes)
    : m_data(bytes)
{}

Value::Value(QByteArray &&bytes)
    : m_data(std::move(bytes))
{}

Value::Value(Timestamp t)
    : m_data(t)
{}

Value::Value(const ValueList &list)
    : m_data(std::make_shared<const ValueList>(list))
{}

Value::Value(ValueList &&list)
    : m_data(std::make_shared<const ValueList>(std::move(list)))
{}

Value::Value(const QStringList &list)
{
    ValueList values;
    values.reserve(list.size());
    for (const QString &s : list)
        values.append(Value(s));
    m_data = std::make_shared<const ValueList>(std::move(values));
}

Value::Value(const ValueMap &map)
    : m_data(std::make_shared<const ValueMap>(map))
{}

Value::Value(ValueMap &&map)
    : m_data(std::make_shared<const ValueMap>(std::move(map)))
{}

bool Value::toBool() const
{
    const bool *b = std::get_if<bool>(&m_data);
    return b ? *b : false;
}

qint64 Value::toInt() const
{
    const qint64 *i = std::get_if<qint64>(&m_data);
    return i ? *i : 0;
}

double Value::toDouble() const
{
    if (const double *d = std::get_if<double>(&m_data))
        return *d;
    return double(toInt());
}

QString Value::toString() const
{
    const QString *s = std::get_if<QString>(&m_data);
    return s ? *s : QString();
}

QByteArray Value::toBytes() const
{
    const QByteArray *b = std::get_if<QByteArray>(&m_data);
    return b ? *b : QByteArray();
}

Timestamp Value::toTimestamp() const
{
    const Timestamp *t = std::get_if<Timestamp>(&m_data);
    return t ? *t : Timestamp();
}

const ValueList &Value::toList() const
{
    static const ValueList empty;
    const ListPtr *l = std::get_if<ListPtr>(&m_data);
    return l ? **l : empty;
}

const ValueMap &Value::toMap() const
{
    static const ValueMap empty;
    const MapPtr *m = std::get_if<MapPtr>(&m_data);
    return m ? **m : empty;
}

QString Value::typeName(Type type)
{
    switch (type) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return QStringLiteral("truth value");
    case Type::Int:
        return QStringLiteral("integer");
    case Type::Double:
        return QStringLiteral("double");
    case Type::String:
        return QStringLiteral("text");
    case Type::Bytes:
        return QStringLiteral("bytes");
    case Type::Timestamp:
        return QStringLiteral("timestamp");
    case Type::List:
        return QStringLiteral("list");
    case Type::Map:
        return QStringLiteral("map");
    }
    return QString();
}

namespace {

QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace

QString Value::toDebugString() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int:
        return QString::number(toInt());
    case Type::Double: {
        const double d = toDouble();
        QString text = QString::number(d, 'g', 17);
        if (std::isfinite(d) && !text.contains(QLatin1Char('.')) &&
            !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        return text;
    }
    case Type::String:
        return quoted(toString());
    case Type::Bytes:
        return QStringLiteral("bytes(") + QString::fromLatin1(toBytes().toHex()) + QLatin1Char(')');
    case Type::Timestamp:
        return QStringLiteral("timestamp(") + toTimestamp().toDebugString() + QLatin1Char(')');
    case Type::List: {
        QStringList parts;
        for (const Value &v : toList())
            parts.append(v.toDebugString());
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Type::Map: {
        QStringList parts;
        for (const auto &[key, v] : toMap())
            parts.append(quoted(key) + QStringLiteral(": ") + v.toDebugString());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return QString();
}

bool operator==(const Value &a, const Value &b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Value::Type::Null:
        return true;
    case Value::Type::Bool:
        return a.toBool() == b.toBool();
    case Value::Type::Int:
        return a.toInt() == b.toInt();
    case Value::Type::Double: {
        // Bitwise for NaN, so that a decoded value equals the encoded one.
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    case Value::Type::String:
        return a.toString() == b.toString();
    case Value::Type::Bytes:
        return a.toBytes() == b.toBytes();
    case Value::Type::Timestamp:
        return a.toTimestamp() == b.toTimestamp();
    case Value::Type::List:
        return a.toList() == b.toList();
    case Value::Type::Map:
        return a.toMap() == b.toMap();
    }
    return false;
}

ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    for (const Entry &e : entries)
        insert(e.first, e.second);
}

std::optional<ValueMap> ValueMap::fromEntries(std::vector<Entry> entries, QString *repeatedKey)
{
    // Records and messages hold a handful of fields: comparing pairs costs less than a set.
    if (entries.size() <= 16) {
        for (size_t i = 1; i < entries.size(); ++i) {
            for (size_t j = 0; j < i; ++j) {
                if (entries[i].first == entries[j].first) {
                    if (repeatedKey)
                        *repeatedKey = entries[i].first;
                    return std::nullopt;
                }
            }
        }
        ValueMap map;
        map.m_entries = std::move(entries);
        return map;
    }
    // Views of the keys stay valid: the entries are neither moved nor resized while they live.
    QSet<QStringView> seen;
    seen.reserve(qsizetype(entries.size()));
    for (const Entry &e : entries) {
        const qsizetype before = seen.size();
        seen.insert(QStringView(e.first));
        if (seen.size() == before) {
            if (repeatedKey)
                *repeatedKey = e.first;
            return std::nullopt;
        }
    }
    ValueMap map;
    map.m_entries = std::move(entries);
    return map;
}

void ValueMap::insert(const QString &key, const Value &value)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry &e) { return e.first == key; });
    if (it != m_entries.end())
        it->second = value;
    else
        m_entries.emplace_back(key, value);
}

bool ValueMap::remove(const QString &key)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry &e) { return e.first == key; });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}

const Value *ValueMap::find(const QString &key) const
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [&](const Entry &e) { return e.first == key; });
    return it == m_entries.end() ? nullptr : &it->second;
}

bool ValueMap::contains(const QString &key) const
{
    return find(key) != nullptr;
}

Value ValueMap::value(const QString &key) const
{
    const Value *v = find(key);
    return v ? *v : Value();
}

QStringList ValueMap::keys() const
{
    QStringList result;
    result.reserve(size());
    for (const Entry &e : m_entries)
        result.append(e.first);
    return result;
}

} // namespace qv

QDebug operator<<(QDebug debug, const qv::Value &value)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << value.toDebugString();
    return debug;
}
