/*
 * Builds the application root: title, theme, a stacked widget driven by a StackNavigator that
 * starts on LoginScreen, and the locale and fonts of the current language. The language is applied
 * once at construction and again on every LanguageChange event, such as the one LocalisationScope
 * sends.
 */
#include "myapp.h"

#include "apptheme.h"

#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <accounts/loginscreen.h>
#include <localisation/localisation.h>
#include <localisation/localisationsettings.h>
#include <widgets/appfonts.h>
#include <widgets/stacknavigator.h>

MyApp::MyApp(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MyApp"));
    setWindowTitle(title());
    AppTheme::apply(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_navigator = new QStackedWidget(this);
    m_navigator->setObjectName(QStringLiteral("navigator"));
    layout->addWidget(m_navigator);
    // The navigator is parented to this widget, so it lives as long as the root; the first screen
    // is pushed before anything is shown.
    auto *navigator = new StackNavigator(m_navigator, this);
    navigator->push(std::make_unique<LoginScreen>(*navigator));
    applyLanguage();
}

QStringList MyApp::supportedLanguages()
{
    return LocalisationSettings::supportedLanguages();
}

QString MyApp::currentLanguage() const
{
    return Localisation::instance().currentLanguage();
}

void MyApp::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        applyLanguage();
    QWidget::changeEvent(event);
}

void MyApp::applyLanguage()
{
    const QString code = currentLanguage();
    // QLocale falls back to the C locale for a code it does not recognise.
    setLocale(QLocale(code));
    AppFonts::applyLanguage(code);
}
