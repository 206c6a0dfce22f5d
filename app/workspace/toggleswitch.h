#pragma once

#include <QAbstractButton>

/// An on/off switch: a rounded track with a round knob, accent green when on.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    /// scale shrinks or enlarges the standard 40 x 22 switch.
    explicit ToggleSwitch(qreal scale = 1.0, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_scale;
};
