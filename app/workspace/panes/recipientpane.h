#pragma once

#include <QWidget>

class PaneRowWidget;
class PaneView;
class RecipientPaneModel;
class WorkScreenState;

/// The recipient list of the workspace: the rows of RecipientPaneModel and the menu of a
/// secondary click, which removes or restores a recipient of a draft.
class RecipientPane : public QWidget
{
    Q_OBJECT

public:
    /// state must outlive the pane.
    RecipientPane(WorkScreenState &state, QWidget *parent = nullptr);
    ~RecipientPane() override;

    RecipientPaneModel &model() const { return *m_model; }
    PaneView *view() const { return m_view; }

private:
    void rebuild();
    PaneRowWidget *buildRow(int index);

    RecipientPaneModel *m_model;
    PaneView *m_view;
};
