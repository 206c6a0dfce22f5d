#include "workspacenavigationbar.h"

#include "toggleswitch.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <dialogs/shortmessage.h>
#include <localisation/localisation.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/glyphicon.h>
#include <workspace/state/workscreenstate.h>

namespace {

QLabel *barLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(AppFonts::font(AppFonts::defaultFamily(), 12));
    label->setStyleSheet(QStringLiteral("color: #03F59D;"));
    return label;
}

QToolButton *barButton(char32_t glyph, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(
        GlyphIcon::make(glyph, AppFonts::IconStyle::Solid, BrandColours::accentGreen(), 24));
    button->setIconSize(QSize(24, 24));
    return button;
}

QWidget *destination(QWidget *control, QLabel *label, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(control, 0, Qt::AlignHCenter);
    layout->addWidget(label);
    return box;
}

} // namespace

WorkspaceNavigationBar::WorkspaceNavigationBar(WorkScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("workspaceNavigationBar"));
    setFixedHeight(64);
    ShortMessage::keepClear(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_profile = barButton(0xF2BD, this);
    m_profile->setObjectName(QStringLiteral("profile"));
    m_profileLabel = barLabel(this);
    layout->addWidget(destination(m_profile, m_profileLabel, this), 1);

    m_switch = new ToggleSwitch(0.8, this);
    m_switch->setObjectName(QStringLiteral("filterSwitch"));
    m_switchLabel = barLabel(this);
    layout->addWidget(destination(m_switch, m_switchLabel, this), 1);

    auto *bell = new QWidget(this);
    auto *bellLayout = new QGridLayout(bell);
    bellLayout->setContentsMargins(0, 0, 0, 0);
    m_inbox = barButton(0xF0F3, bell);
    m_inbox->setObjectName(QStringLiteral("inbox"));
    bellLayout->addWidget(m_inbox, 0, 0);
    m_badge = new QLabel(bell);
    m_badge->setObjectName(QStringLiteral("badge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setMinimumWidth(16);
    m_badge->setStyleSheet(QStringLiteral(
        "background: #D40D3A; color: white; border-radius: 8px; padding: 0 3px; font-size: 10px;"));
    bellLayout->addWidget(m_badge, 0, 0, Qt::AlignTop | Qt::AlignRight);
    m_inboxLabel = barLabel(this);
    layout->addWidget(destination(bell, m_inboxLabel, this), 1);

    connect(m_profile, &QToolButton::clicked, this, &WorkspaceNavigationBar::profileClicked);
    connect(m_switch, &ToggleSwitch::clicked, this, &WorkspaceNavigationBar::filterToggled);
    connect(m_inbox, &QToolButton::clicked, this, &WorkspaceNavigationBar::inboxClicked);
    refresh();
}

void WorkspaceNavigationBar::refresh()
{
    m_profile->setToolTip(translate(QStringLiteral("profile")));
    m_profileLabel->setText(m_state.userRecord.firstName);
    m_switch->setChecked(m_state.filter.showOpenCases);
    m_switchLabel->setText(translate(m_state.filter.showOpenCases
                                         ? QStringLiteral("activeCases")
                                         : QStringLiteral("archivedCases")));
    const bool unread = m_state.unreadCount >= 1;
    m_badge->setVisible(unread);
    m_badge->setText(QString::number(m_state.unreadCount));
    m_inbox->setToolTip(translate(QStringLiteral("inbox")));
    m_inbox->setCursor(unread ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_inboxLabel->setText(translate(m_state.filter.unreadOnly ? QStringLiteral("unreadCases")
                                                              : QStringLiteral("inbox")));
}

void WorkspaceNavigationBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), BrandColours::purple());
}

void WorkspaceNavigationBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && width() > 0)
        emit destinationSelected(qBound(0, int(event->position().x() * 3 / width()), 2));
}
