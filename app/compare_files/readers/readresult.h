#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace qv::readers {

/// The outcome of reading a file: a value, or an error text meant for the user.
template<typename T>
class ReadResult
{
public:
    static ReadResult success(T value)
    {
        ReadResult result;
        result.m_value = std::move(value);
        return result;
    }
    static ReadResult failure(QString error)
    {
        ReadResult result;
        result.m_error = std::move(error);
        return result;
    }

    bool ok() const { return m_value.has_value(); }
    /// Only when ok().
    const T &value() const & { return *m_value; }
    T &&value() && { return std::move(*m_value); }
    /// Empty when ok().
    const QString &error() const { return m_error; }

private:
    ReadResult() = default;

    std::optional<T> m_value;
    QString m_error;
};

} // namespace qv::readers
