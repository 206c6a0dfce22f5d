#include "appbar.h"

#include "brandcolours.h"
#include "connectguarded.h"
#include "glyphicon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>
#include <localisation/assets.h>

AppBar::AppBar(std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("applicationBar"));
    setFixedHeight(56);
    setAutoFillBackground(true);
    QPalette bar = palette();
    bar.setColor(QPalette::Window, BrandColours::purple());
    setPalette(bar);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    if (onBack) {
        m_back = new QToolButton(this);
        m_back->setObjectName(QStringLiteral("backButton"));
        m_back->setAutoRaise(true);
        m_back->setIcon(GlyphIcon::make(GlyphIcon::backArrow, AppFonts::IconStyle::Solid,
                                        BrandColours::accentGreen(), 20));
        m_back->setIconSize(QSize(20, 20));
        m_back->setCursor(Qt::PointingHandCursor);
        connectGuarded(m_back, &QToolButton::clicked, this, std::move(onBack));
    }
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAlignment(Qt::AlignCenter);
    // Stored at the bar's height, scaled from the large logo when the assets are built.
    const QPixmap image(Assets::path(QStringLiteral("assets/images/barlogo.png")));
    if (!image.isNull())
        logo->setPixmap(image);

    // The logo stays centred whether or not a back control stands on the left.
    auto *balance = new QWidget(this);
    const int side = m_back ? m_back->sizeHint().width() : 0;
    balance->setFixedWidth(side);
    if (m_back)
        layout->addWidget(m_back);
    layout->addWidget(logo, 1);
    layout->addWidget(balance);
}
