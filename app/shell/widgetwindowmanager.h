#pragma once

#include "windowmanager.h"

#include <QPointer>
#include <QWidget>

/// The window manager's operations carried out on the top-level widget of the root view.
class WidgetWindowManager : public WindowManager
{
public:
    explicit WidgetWindowManager(QWidget *rootView)
        : m_rootView(rootView)
    {}

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;

private:
    QPointer<QWidget> m_rootView;
};
