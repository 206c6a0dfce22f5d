/*
 * Opens a comparison screen on the workspace host's navigation stack, reaching the host through a
 * weakly held work-screen state. The factory creates the screen, a close handler is attached to
 * it, and ownership passes to the host.
 */
#include "hostcomparisonopener.h"

#include <compare_files/screens/comparisonscreenframe.h>
#include <compare_files/screens/comparisonscreens.h>
#include <memory>
#include <widgets/connectguarded.h>
#include <workspace/state/workscreenstate.h>

HostComparisonOpener::HostComparisonOpener(QPointer<WorkScreenState> state)
    : m_state(std::move(state))
{}

void HostComparisonOpener::open(ComparisonScreenKind kind, DocComparisonInfo info)
{
    // Nothing opens when the state is gone or has no host.
    WorkspaceHost *host = m_state ? m_state->host() : nullptr;
    if (!host)
        return;
    // The factory may return null for a kind it does not build. Until pushScreen takes the screen,
    // the unique_ptr owns it.
    std::unique_ptr<ComparisonScreenFrame> screen(ComparisonScreens::create(kind, std::move(info)));
    if (!screen)
        return;
    // The raw pointer is taken before the move so the lambda can still reach the screen.
    // deleteLater waits until the closeRequested emission has returned before deleting.
    ComparisonScreenFrame *shown = screen.get();
    connectGuarded(shown, &ComparisonScreenFrame::closeRequested, shown,
                   [shown] { shown->deleteLater(); });
    host->pushScreen(std::move(screen));
}
