#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class ToggleSwitch;
class WorkScreenState;

/// The workspace's bottom bar: the profile with the user's first name, the active/archived
/// switch, and the inbox bell with the number of unread versions.
class WorkspaceNavigationBar : public QWidget
{
    Q_OBJECT

public:
    explicit WorkspaceNavigationBar(WorkScreenState &state, QWidget *parent = nullptr);

    QToolButton *profileButton() const { return m_profile; }
    QLabel *profileLabel() const { return m_profileLabel; }
    ToggleSwitch *filterSwitch() const { return m_switch; }
    QLabel *filterLabel() const { return m_switchLabel; }
    QToolButton *inboxButton() const { return m_inbox; }
    /// Hidden while no unread version waits.
    QLabel *badge() const { return m_badge; }
    QLabel *inboxLabel() const { return m_inboxLabel; }
    void refresh();

signals:
    void profileClicked();
    void filterToggled(bool showOpenCases);
    void inboxClicked();
    /// A destination was chosen outside its own control (0 profile, 1 switch, 2 inbox).
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    WorkScreenState &m_state;
    QToolButton *m_profile;
    QLabel *m_profileLabel;
    ToggleSwitch *m_switch;
    QLabel *m_switchLabel;
    QToolButton *m_inbox;
    QLabel *m_badge;
    QLabel *m_inboxLabel;
};
