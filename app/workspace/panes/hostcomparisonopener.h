#pragma once

#include <QPointer>
#include <compare_files/screens/comparisonopener.h>
#include <workspace/state/workscreenstate.h>

/// Opens comparison screens over the workspace through its host's navigation stack; each
/// screen deletes itself when its back control is pressed.
class HostComparisonOpener : public ComparisonOpener
{
public:
    explicit HostComparisonOpener(QPointer<WorkScreenState> state);

    void open(ComparisonScreenKind kind, DocComparisonInfo info) override;

private:
    QPointer<WorkScreenState> m_state;
};
