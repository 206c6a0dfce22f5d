#pragma once

#include <QString>
#include <db_schema/qvcase.h>
#include <widgets/appfonts.h>

class WorkScreenState;

/// What one row of the case list shows for its case, computed from the workspace state.
struct CaseRowValues
{
    /// The user owns the case (is its first participant).
    bool own = false;
    /// The case is among the user's unread cases.
    bool unread = false;
    QString ownerTooltip;
    QString lockTooltip;
    /// The label of the archive/reopen menu item.
    QString statusLabel;
    char32_t statusIcon = 0;

    static CaseRowValues of(const QVCase &qvCase, const WorkScreenState &state);

    /// created as "dd/MM/yyyy" in local time.
    static QString createdText(const QVCase &qvCase);
    /// updated as nine blanks and "dd/MM/yyyy, HH:mm" in local time.
    static QString updatedText(const QVCase &qvCase);
};
