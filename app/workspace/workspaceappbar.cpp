#include "workspaceappbar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <localisation/assets.h>
#include <localisation/localisation.h>
#include <widgets/activityindicator.h>
#include <widgets/brandcolours.h>
#include <widgets/connectguarded.h>
#include <widgets/glyphicon.h>
#include <workspace/state/workscreenstate.h>

WorkspaceAppBar::WorkspaceAppBar(WorkScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("workspaceAppBar"));
    setFixedHeight(barHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 0, 12, 0);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    const QPixmap image(Assets::path(QStringLiteral("assets/images/logo.png")));
    if (!image.isNull())
        logo->setPixmap(image.scaledToHeight(40, Qt::SmoothTransformation));
    layout->addWidget(logo);
    layout->addStretch(1);

    m_searchBox = new QStackedWidget(this);
    m_searchBox->setFixedSize(200, 30);
    m_search = new QLineEdit(m_searchBox);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->addAction(
        GlyphIcon::make(0xF002, AppFonts::IconStyle::Solid, BrandColours::purple(), 14),
        QLineEdit::LeadingPosition);
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: white; border-radius: 6px; padding: 2px; }"));
    m_searchBox->addWidget(m_search);
    auto *busy = new QWidget(m_searchBox);
    auto *busyLayout = new QHBoxLayout(busy);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->addWidget(new ActivityIndicator(10, BrandColours::accentGreen(), busy), 0,
                          Qt::AlignCenter);
    m_searchBox->addWidget(busy);
    layout->addWidget(m_searchBox);
    layout->addStretch(1);

    m_signOut = new QToolButton(this);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    m_signOut->setAutoRaise(true);
    m_signOut->setIcon(
        GlyphIcon::make(0xF2F5, AppFonts::IconStyle::Solid, BrandColours::accentGreen(), 22));
    m_signOut->setIconSize(QSize(22, 22));
    layout->addWidget(m_signOut);

    connectGuarded(m_search, &QLineEdit::textEdited, this,
                   [this](const QString &text) { m_state.searchText = text; });
    connect(m_search, &QLineEdit::returnPressed, this, &WorkspaceAppBar::searchSubmitted);
    connect(m_signOut, &QToolButton::clicked, this, &WorkspaceAppBar::signOutClicked);
    refresh();
}

void WorkspaceAppBar::refresh()
{
    m_searchBox->setCurrentIndex(m_state.searching ? 1 : 0);
    if (m_search->text() != m_state.searchText)
        m_search->setText(m_state.searchText);
    m_search->setPlaceholderText(translate(QStringLiteral("search")));
    m_signOut->setToolTip(translate(QStringLiteral("toolTipLogout")));
}

void WorkspaceAppBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), BrandColours::purple());
}
