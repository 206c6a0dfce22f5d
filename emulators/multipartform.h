#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace qv::emulators {

/// A multipart/form-data request body split into its parts.
class MultipartForm
{
public:
    struct Part
    {
        QString name;
        QString fileName;
        QByteArray contentType;
        QByteArray content;
    };

    /// Parses body as sent with contentType (which names the boundary). std::nullopt for a
    /// body that is not a complete multipart/form-data body.
    static std::optional<MultipartForm> parse(const QByteArray &contentType,
                                              const QByteArray &body);

    const QList<Part> &parts() const { return m_parts; }
    /// The first part named name, nullptr when there is none.
    const Part *find(const QString &name) const;

private:
    QList<Part> m_parts;
};

} // namespace qv::emulators
