/*
 * Opens a local file through QDesktopServices, and logs at info level when the system does not
 * open it.
 */
#include "documentlauncher.h"

#include "paneslog_p.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopDocumentLauncher::open(const QString &path)
{
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened)
        qCInfo(lcWorkspacePanes) << "the system did not open" << path;
    return opened;
}
