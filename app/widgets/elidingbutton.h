#pragma once

#include <QPushButton>

/// A push button whose text ends in an ellipsis when the button is narrower than the text;
/// text() keeps the whole text.
class ElidingButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ElidingButton(const QString &text, QWidget *parent = nullptr);

    /// The text as drawn at the present width.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int chromeWidth() const;
};
