/*
 * Builds the root wrapper: a layout holding one MyApp, and a guarded connection from the
 * localisation singleton's languageChanged to rebuild(). rebuild() sends MyApp a LanguageChange
 * event, so the existing widgets update their texts in place instead of being recreated.
 */
#include "localisationscope.h"

#include "myapp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <localisation/localisation.h>
#include <widgets/connectguarded.h>

LocalisationScope::LocalisationScope(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("localisationScope"));
    auto *layout = new QVBoxLayout(this);
    // Zero margins, so MyApp fills the engine's view edge to edge.
    layout->setContentsMargins(0, 0, 0, 0);
    m_app = new MyApp(this);
    layout->addWidget(m_app);
    connectGuarded(&Localisation::instance(), &Localisation::languageChanged, this,
                   &LocalisationScope::rebuild);
}

void LocalisationScope::rebuild()
{
    // A widget hands the event on to all of its children.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(m_app, &change);
}
