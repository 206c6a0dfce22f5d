#pragma once

#include <QWidget>

class QLineEdit;
class QStackedWidget;
class QToolButton;
class WorkScreenState;

/// The workspace's purple bar: the logo, the 200 x 30 search box in the middle (an activity
/// indicator while a search runs) and the sign-out button.
class WorkspaceAppBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barHeight = 56;

    explicit WorkspaceAppBar(WorkScreenState &state, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    /// 0 the field, 1 the indicator.
    QStackedWidget *searchBox() const { return m_searchBox; }
    QToolButton *signOutButton() const { return m_signOut; }

    /// Takes the searching flag, the search text and the texts of the language.
    void refresh();

signals:
    void searchSubmitted();
    void signOutClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WorkScreenState &m_state;
    QStackedWidget *m_searchBox;
    QLineEdit *m_search;
    QToolButton *m_signOut;
};
