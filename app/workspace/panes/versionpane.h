#pragma once

#include <QWidget>
#include <memory>

struct ColumnGeometry;
class PaneRowWidget;
class PaneView;
class VersionPaneModel;
class VersionPanePrompts;
class WorkScreenState;

/// The version list of the workspace: the rows of VersionPaneModel, with the tap, the
/// secondary click and its menu, and the send glyph of a draft, handed to VersionActions.
class VersionPane : public QWidget
{
    Q_OBJECT

public:
    /// state must outlive the pane.
    VersionPane(WorkScreenState &state, QWidget *parent = nullptr);
    ~VersionPane() override;

    VersionPaneModel &model() const { return *m_model; }
    PaneView *view() const { return m_view; }
    /// The columns of the rows: the folder glyph, the four columns 7 : 5 : 3 : 1 and the send
    /// glyph; the header's titles stand over them.
    static ColumnGeometry columns();
    /// Replaces the file dialog (tests).
    void setPrompts(std::unique_ptr<VersionPanePrompts> prompts);

private:
    void rebuild();
    PaneRowWidget *buildRow(int index);

    WorkScreenState &m_state;
    VersionPaneModel *m_model;
    PaneView *m_view;
    std::unique_ptr<VersionPanePrompts> m_prompts;
};
