/*
 * Holds either a value or a BackendFailure, with a specialisation for operations that return
 * nothing.
 */
#pragma once

#include "backendfailure.h"

#include <optional>
#include <utility>
#include <variant>

namespace qv::backend {

/// A value or the failure that prevented it.
template<typename T>
class Result
{
public:
    // Both constructors are implicit, so a function returning Result<T> can return a T or a
    // BackendFailure directly.
    Result(T value)
        : m_data(std::move(value))
    {}
    Result(BackendFailure failure)
        : m_data(std::move(failure))
    {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    // value() and failure() must match ok(): asking for the other alternative makes std::get throw
    // std::bad_variant_access.
    const T &value() const { return std::get<0>(m_data); }
    T &value() { return std::get<0>(m_data); }
    const BackendFailure &failure() const { return std::get<1>(m_data); }

private:
    std::variant<T, BackendFailure> m_data;
};

/// The outcome of an operation without a value.
template<>
class Result<void>
{
public:
    Result() = default;
    Result(BackendFailure failure)
        : m_failure(std::move(failure))
    {}

    bool ok() const { return !m_failure; }
    explicit operator bool() const { return ok(); }
    // Only valid when ok() is false.
    const BackendFailure &failure() const { return *m_failure; }

private:
    std::optional<BackendFailure> m_failure;
};

} // namespace qv::backend
