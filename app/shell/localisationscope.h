#pragma once

#include <QWidget>

class MyApp;

/// The localisation wrapper that is the root view: it holds MyApp and, when the language
/// changes, has every widget below it rebuild its texts (a language-change event to each),
/// so the screens keep their state and show the new language.
class LocalisationScope : public QWidget
{
    Q_OBJECT

public:
    explicit LocalisationScope(QWidget *parent = nullptr);

    MyApp *app() const { return m_app; }

private:
    void rebuild();

    MyApp *m_app;
};
