#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

/// A turning arc that stands in for buttons while an operation runs.
class ActivityIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityIndicator(int radius, const QColor &colour, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    int radius() const { return m_radius; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_radius;
    QColor m_colour;
    int m_angle = 0;
    QTimer m_timer;
};
