#pragma once

#include "workspacedocumentcontext.h"

#include <QCoroTask>
#include <QString>
#include <compare_files/screens/doccomparisoninfo.h>
#include <functional>

class ComparisonOpener;
class DocumentActionPrompts;
class DocumentActionServices;

/// The compare action of a document row: finds the document's counterpart in the nearest
/// older version, makes sure both files are in the local document cache, turns a PDF pair into
/// text, and opens the comparison screen for the extension.
///
/// The services, prompts and opener are not owned and must outlive every comparison started.
class ComparisonLauncher
{
public:
    /// The workspace's busy mark of a document (setDownLoadingState).
    using BusyMark = std::function<void(const QString &versionDocumentId, bool busy)>;

    ComparisonLauncher(DocumentActionServices *services, DocumentActionPrompts *prompts,
                       ComparisonOpener *opener, BusyMark busyMark);

    /// Compares document, a record of context.currentVersion, with its counterpart. Ends
    /// without a screen and without a message when there is no counterpart or the extension
    /// has no comparison screen. For a PDF pair the document is marked busy while the text
    /// files are made; a text file already in the cache is used as it is, and the newer PDF is
    /// never sent for conversion after the older one failed. A failed conversion shows the
    /// "comparePdfFailed" dialog (not awaited) and opens nothing. A failed download still
    /// opens the screen, which then shows its error. Never throws.
    QCoro::Task<> compare(WorkspaceDocumentContext context, QVVersionDocument document);

    /// The text file that the conversion of a document's PDF leaves in its cache folder.
    static QString textFilePath(const QString &versionFolder, const QString &versionDocumentId);

private:
    QCoro::Task<> compareNow(WorkspaceDocumentContext context, QVVersionDocument document);
    QCoro::Task<> ensureCached(QString reference, QString folder, QString fileName);
    QCoro::Task<> showTextComparison(DocComparisonInfo info, QString oldFolder, QString newFolder);

    DocumentActionServices *m_services;
    DocumentActionPrompts *m_prompts;
    ComparisonOpener *m_opener;
    BusyMark m_busyMark;
};
