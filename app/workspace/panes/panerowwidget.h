#pragma once

#include "paneglyph.h"

#include <QColor>
#include <QPoint>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class ElidedLabel;

/// One row of a pane: a horizontal line of glyphs and texts that highlights under the pointer
/// and reports taps and secondary clicks.
///
/// A secondary click reports pressed() when the button goes down and contextMenuRequested()
/// with the position of the press when it is released. Glyphs keep the colour they are given;
/// texts are drawn in the nearest shade of it that reads on the row's backgrounds.
class PaneRowWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PaneRowWidget(QWidget *parent = nullptr);

    /// Adds a glyph of the icon font in colour, with a tooltip: a fixed place for stretch 0,
    /// else a column of that relative width with the glyph at its start.
    QLabel *addGlyph(const PaneGlyph &glyph, const QColor &colour, const QString &toolTip = {},
                     int stretch = 0);
    /// Adds the place of a glyph without one.
    QLabel *addEmptyGlyph(const QString &toolTip = {}, int stretch = 0);
    /// Adds a text column of relative width stretch.
    ElidedLabel *addText(const QString &text, int stretch, const QColor &colour, bool bold = false);
    /// Adds any widget with a stretch.
    void addWidget(QWidget *widget, int stretch = 0);

    /// Whether taps are reported (a busy row does not react).
    void setTappable(bool tappable) { m_tappable = tappable; }

    /// Reports a tap as a click does (nothing while the row does not react to taps).
    void tap();
    /// Reports a secondary click in the middle of the row, as the pointer's would.
    void requestMenu();
    /// Frames the row as the keyboard's current one.
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }

    static QColor background();
    static QColor hoverBackground();

    static constexpr int glyphSize = 16;
    static constexpr int margin = 8;
    static constexpr int spacing = 8;

signals:
    void tapped();
    void secondaryPressed();
    void contextMenuRequested(const QPoint &globalPosition);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout;
    QPoint m_pressPosition;
    bool m_tappable = true;
    bool m_secondaryDown = false;
    bool m_hovered = false;
    bool m_current = false;
};
