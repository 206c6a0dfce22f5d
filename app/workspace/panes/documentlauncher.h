#pragma once

#include <QString>

/// Hands a file to the system to open with its default application. The application uses
/// DesktopDocumentLauncher; tests record the paths.
class DocumentLauncher
{
public:
    virtual ~DocumentLauncher() = default;
    /// Asks the system to open path; false when no application took it.
    virtual bool open(const QString &path) = 0;
};

/// The system's default application through the desktop services.
class DesktopDocumentLauncher : public DocumentLauncher
{
public:
    bool open(const QString &path) override;
};
