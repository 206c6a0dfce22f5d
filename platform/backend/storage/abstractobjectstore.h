#pragma once

#include <QString>
#include <backend/core/result.h>
#include <optional>

namespace qv::backend {

/// The storage objects as every kind of store keeps them: named byte sequences such as
/// "cases/abc/v1/doc.enc", moved to and from local files.
///
/// An object name is a "/"-separated path kept exactly; names that are empty, start with "/",
/// hold a backslash, an empty, "." or ".." segment or a NUL are refused with
/// "invalid-argument". A reader never sees a partly written object: an upload replaces the
/// object only when complete, and a failed one leaves the previous object. Transfers stream,
/// so memory stays bounded whatever the size. Every call blocks until done and may be made from
/// any thread, several at once. Failures: "invalid-argument" (name, unreadable local file),
/// "object-not-found", "unknown" for a store or local file that fails, "unavailable" when the
/// store cannot be reached.
class AbstractObjectStore
{
public:
    virtual ~AbstractObjectStore();

    /// Nothing when name is acceptable, else the "invalid-argument" failure.
    static std::optional<BackendFailure> checkName(const QString &name);
    static BackendFailure objectNotFound();

    virtual bool exists(const QString &name) const = 0;
    /// Stores a copy of localFile as object name, replacing any object there.
    virtual Result<void> upload(const QString &name, const QString &localFile) const = 0;
    /// Writes object name into localFile, replacing it only once complete; "object-not-found"
    /// when missing.
    virtual Result<void> download(const QString &name, const QString &localFile) const = 0;
    /// Deletes object name; "object-not-found" when missing.
    virtual Result<void> remove(const QString &name) const = 0;

protected:
    AbstractObjectStore() = default;
    AbstractObjectStore(const AbstractObjectStore &) = default;
    AbstractObjectStore &operator=(const AbstractObjectStore &) = default;
};

} // namespace qv::backend
