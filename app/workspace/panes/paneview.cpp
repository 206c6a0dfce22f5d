#include "paneview.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <localisation/localisation.h>

PaneView::PaneView(QWidget *parent)
    : QWidget(parent)
    , m_pages(new QStackedLayout(this))
    , m_indicator(new QProgressBar)
    , m_error(new QLabel(translate(QStringLiteral("errorLoadingData"))))
    , m_rows(new QWidget)
    , m_rowLayout(new QVBoxLayout(m_rows))
{
    auto *waiting = new QWidget;
    auto *waitingLayout = new QVBoxLayout(waiting);
    m_indicator->setRange(0, 0);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedSize(48, 6);
    waitingLayout->addWidget(m_indicator, 0, Qt::AlignCenter);
    m_pages->addWidget(waiting);

    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_pages->addWidget(m_error);

    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(0);
    m_rowLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_rows);
    m_pages->addWidget(scroll);
}

void PaneView::reset(PaneStatus status)
{
    m_status = status;
    while (m_rowLayout->count() > 1) {
        QLayoutItem *item = m_rowLayout->takeAt(0);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_error->setText(translate(QStringLiteral("errorLoadingData")));
    m_pages->setCurrentIndex(static_cast<int>(status));
}

void PaneView::addRow(QWidget *row)
{
    m_rowLayout->insertWidget(m_rowLayout->count() - 1, row);
}

int PaneView::rowCount() const
{
    return m_rowLayout->count() - 1;
}

QWidget *PaneView::row(int index) const
{
    QLayoutItem *item = m_rowLayout->itemAt(index);
    return item ? item->widget() : nullptr;
}
