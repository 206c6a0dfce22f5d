#pragma once

#include <QWidget>

class QLabel;

/// The first screen of the application until the sign-in form takes its place: the
/// application bar with the logo and the screen's name.
class LoginScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LoginScreen(QWidget *parent = nullptr);

    static QString screenName() { return QStringLiteral("LoginScreen"); }

private:
    QLabel *m_name;
};
