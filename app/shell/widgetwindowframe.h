#pragma once

#include "windowframe.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

/// The window-frame operations carried out on the top-level widget that holds the root view,
/// for a host that offers no operation table of its own.
class WidgetWindowFrame : public QObject, public WindowFrame
{
    Q_OBJECT

public:
    explicit WidgetWindowFrame(QWidget *rootView);

    QSize outerPhysicalSize() const override;
    int dpi() const override;
    void setMinimumSize(const QSizeF &size) override;
    void setSize(const QSizeF &size) override;
    void center() override;
    void show() override;
    /// Nothing to hold: without the host's table nobody but the application shows the window.
    void setMayBeShown(bool) override {}
    void setWindowReadyAction(std::function<void()> action) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window() const;
    void runReadyAction();

    QPointer<QWidget> m_rootView;
    std::function<void()> m_readyAction;
};
