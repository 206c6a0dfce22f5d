#pragma once

#include <QString>

/// A picked file's name as a document record stores it: the name without its last dot and
/// extension, and the extension, "-" when the name holds no dot ("report.final.pdf" gives
/// "report.final" and "pdf", "README" gives "README" and "-", ".env" gives "" and "env").
struct DocumentFileName
{
    QString name;
    QString extension;

    static DocumentFileName split(const QString &fileName);
};
