#pragma once

#include <QWidget>
#include <functional>

class QToolButton;

/// The brand-purple bar at the top of the account screens, with the logo in its middle and,
/// on pages that were pushed, the back control on its left.
class AppBar : public QWidget
{
    Q_OBJECT

public:
    /// Without onBack the bar has no back control.
    explicit AppBar(std::function<void()> onBack = {}, QWidget *parent = nullptr);

    QToolButton *backButton() const { return m_back; }

private:
    QToolButton *m_back = nullptr;
};
