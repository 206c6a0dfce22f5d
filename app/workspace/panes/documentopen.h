#pragma once

#include <QCoroTask>
#include <QPointer>
#include <db_schema/qvversiondocument.h>
#include <memory>

class DocumentActionServices;
class DocumentLauncher;
#include <workspace/state/workscreenstate.h>

/// Opening a document of the listed version with the system's default application.
class DocumentOpen
{
public:
    /// While the document carries its busy mark: when its cache file is missing, downloads it
    /// into the cache and marks the file read-only; then hands the file to launcher, also when
    /// the download failed, and tells the person, with the file's path, when no application
    /// took it. Does nothing while the document is already busy. Never throws.
    static QCoro::Task<> open(QPointer<WorkScreenState> state,
                              std::shared_ptr<DocumentActionServices> services,
                              std::shared_ptr<DocumentLauncher> launcher,
                              QVVersionDocument document);
};
