/*
 * Builds a placeholder first screen: a lavender page with a purple application bar holding the
 * logo, and the screen's name centred below. The widget's object name is screenName(), so the
 * screen can be found by that name.
 */
#include "loginscreenplaceholder.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <dialogs/brandcolours.h>
#include <localisation/assets.h>

LoginScreen::LoginScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(screenName());
    // autoFillBackground is needed for a plain QWidget to paint the palette's Window colour.
    setAutoFillBackground(true);
    QPalette page = palette();
    page.setColor(QPalette::Window, BrandColours::lavender());
    setPalette(page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QLabel(this);
    bar->setObjectName(QStringLiteral("applicationBar"));
    bar->setAlignment(Qt::AlignCenter);
    bar->setFixedHeight(56);
    bar->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; }").arg(BrandColours::purple().name()));
    const QPixmap logo(Assets::path(QStringLiteral("assets/images/logo.png")));
    // A missing or unreadable logo leaves the bar empty but still purple; a loaded logo is scaled
    // to 40 pixels inside the 56-pixel bar.
    if (!logo.isNull())
        bar->setPixmap(logo.scaledToHeight(40, Qt::SmoothTransformation));
    layout->addWidget(bar);

    m_name = new QLabel(screenName(), this);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 20px; }")
                              .arg(BrandColours::purple().name()));
    // Stretch 1 gives the name label all the height below the bar.
    layout->addWidget(m_name, 1);
}
