#pragma once

#include <QStringList>
#include <QWidget>

class QStackedWidget;

/// The application root: title, theme, languages and the navigation stack whose first
/// screen is LoginScreen.
class MyApp : public QWidget
{
    Q_OBJECT

public:
    explicit MyApp(QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("quorvel"); }
    /// The languages the root offers (those of LocalisationSettings).
    static QStringList supportedLanguages();
    /// The language the root is shown in: the localisation wrapper's.
    QString currentLanguage() const;

    /// The navigation stack: the screens, the current one on top.
    QStackedWidget *navigator() const { return m_navigator; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyLanguage();

    QStackedWidget *m_navigator;
};
