#include "recordreader.h"

#include "recorderror.h"
#include "recordtime.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

QString foundText(const qv::Value *value)
{
    return value ? value->typeName() : QStringLiteral("no value");
}

bool isMissing(const qv::Value *value)
{
    return !value || value->isNull();
}

// Keys are short: comparing their units inline, rather than through the general comparison,
// counted over the many fields of a list of records.
bool sameKey(const QString &a, const QString &b)
{
    return a.size() == b.size() &&
           std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0;
}

} // namespace

RecordReader::RecordReader(const qv::ValueMap &document, const QString &kind)
    : m_document(document)
    , m_kind(kind)
    , m_next(document.begin())
{}

QString RecordReader::text(const QString &key) const
{
    return required(key, qv::Value::Type::String, QStringLiteral("text")).toString();
}

QString RecordReader::text(const QString &key, const QString &fallback) const
{
    const qv::Value *value = find(key);
    if (isMissing(value))
        return fallback;
    if (!value->isString())
        fail(key, QStringLiteral("text"), value->typeName());
    return value->toString();
}

qint64 RecordReader::wholeNumber(const QString &key) const
{
    return required(key, qv::Value::Type::Int, QStringLiteral("whole number")).toInt();
}

bool RecordReader::truthValue(const QString &key) const
{
    return required(key, qv::Value::Type::Bool, QStringLiteral("truth value")).toBool();
}

QStringList RecordReader::textList(const QString &key) const
{
    const QString expected = QStringLiteral("list of texts");
    const qv::Value *value = find(key);
    if (isMissing(value))
        return {};
    if (!value->isList())
        fail(key, expected, value->typeName());
    QStringList texts;
    const qv::ValueList &items = value->toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].isString())
            fail(key, expected, items[i].typeName() + QStringLiteral(" at position %1").arg(i));
        texts.append(items[i].toString());
    }
    return texts;
}

qv::Timestamp RecordReader::time(const QString &key) const
{
    const QString expected = QStringLiteral("time");
    const qv::Value *value = find(key);
    if (isMissing(value))
        fail(key, expected, foundText(value));
    if (const std::optional<qv::Timestamp> time = RecordTime::fromValue(*value))
        return *time;
    if (value->isString())
        fail(key, expected,
             QStringLiteral("text \"%1\" that is not an ISO-8601 date-time")
                 .arg(value->toString().left(64)));
    fail(key, expected, value->typeName());
}

const qv::Value *RecordReader::find(const QString &key) const
{
    if (m_next != m_document.end() && sameKey(m_next->first, key))
        return &(m_next++)->second;
    const auto found =
        std::find_if(m_document.begin(), m_document.end(),
                     [&key](const qv::ValueMap::Entry &e) { return sameKey(e.first, key); });
    if (found == m_document.end())
        return nullptr;
    m_next = std::next(found);
    return &found->second;
}

const qv::Value &RecordReader::required(const QString &key, qv::Value::Type type,
                                        const QString &expected) const
{
    const qv::Value *value = find(key);
    if (!value || value->type() != type)
        fail(key, expected, foundText(value));
    return *value;
}

void RecordReader::fail(const QString &key, const QString &expected, const QString &got) const
{
    throw RecordError(QStringLiteral("Missing or invalid value for key \"%1\" in %2: expected %3, "
                                     "found %4")
                          .arg(key, m_kind, expected, got));
}
