#include "documentlauncher.h"

#include "paneslog_p.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopDocumentLauncher::open(const QString &path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        qCInfo(lcWorkspacePanes) << "the system did not open" << path;
}
