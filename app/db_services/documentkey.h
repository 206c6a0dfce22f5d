#pragma once

#include <QByteArray>
#include <functional>

/// The deployment's document key as the service object holds it: one key for the process,
/// loaded at its first use and kept. The key is never logged or shown.
///
/// By default it comes from the deployment settings file that the module loaded at start: the
/// first existing file of the places the deployment settings are looked up in. Unlike the
/// start-up, this never writes a settings file: a fresh key made here would encrypt documents
/// that no other client of the deployment can read.
class DocumentKey
{
public:
    using Loader = std::function<QByteArray()>;

    /// The 32-byte key. Throws qv::services::DocumentContainerError (InvalidKey) when no
    /// settings file is found, it cannot be read, or its key is missing or not 32 bytes; a
    /// failed load is tried again at the next use.
    static QByteArray bytes();

    /// Replaces where the key comes from and forgets a loaded key; an empty loader restores
    /// the deployment settings file.
    static void setLoader(Loader loader);

    /// Reads the key of the deployment settings file that exists, never creating one.
    static QByteArray fromExistingDeploymentFile();
};
