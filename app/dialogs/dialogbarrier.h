#pragma once

#include <QWidget>

class QDialog;

/// The shade laid over a window while a shared dialog is open on it.
///
/// It covers the whole window, follows its size, keeps the window's own widgets from pointer
/// and key input, and closes its dialog without an answer (QDialog::reject) on a click outside
/// the dialog (unless told otherwise) or on Escape. The dialog is a child of the barrier, centred
/// in it.
class DialogBarrier : public QWidget
{
    Q_OBJECT

public:
    explicit DialogBarrier(QWidget *window);
    ~DialogBarrier() override;

    void setDialog(QDialog *dialog);
    QDialog *dialog() const { return m_dialog; }
    /// Whether a click beside the dialog closes it (true unless set otherwise).
    void setClosesOnOutsideClick(bool closes) { m_closesOnOutsideClick = closes; }

    /// Places the dialog in the middle at its preferred size, within the window.
    void layOutDialog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isInsideBarrier(QObject *object) const;

    QWidget *m_window;
    QDialog *m_dialog = nullptr;
    bool m_closesOnOutsideClick = true;
};
