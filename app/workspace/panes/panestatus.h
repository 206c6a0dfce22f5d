#pragma once

/// What a pane shows in place of its rows: an activity indicator while its query or load is
/// awaited, the "errorLoadingData" text after a failure, or the rows.
enum class PaneStatus
{
    Waiting,
    Failed,
    Ready
};
