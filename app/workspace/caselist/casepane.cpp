#include "casepane.h"

#include "caselistmodel.h"
#include "caserowwidget.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <localisation/localisation.h>
#include <shell/errorboundary.h>
#include <widgets/activityindicator.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/glyphicon.h>
#include <workspace/state/workscreenstate.h>

CasePane::CasePane(WorkScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_model(new CaseListModel(state, this))
{
    setObjectName(QStringLiteral("casePane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    auto *waiting = new QWidget(m_pages);
    auto *waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(new ActivityIndicator(20, BrandColours::purple(), waiting), 0,
                             Qt::AlignCenter);
    m_pages->addWidget(waiting);

    m_failure = new QLabel(m_pages);
    m_failure->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_failure);

    m_scroll = new QScrollArea(m_pages);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(4, 4, 4, 4);
    m_rows->setSpacing(2);
    m_rows->addStretch(1);
    m_scroll->setWidget(m_list);
    m_pages->addWidget(m_scroll);

    connect(m_model, &CaseListModel::changed, this,
            ErrorBoundary::guard(QStringLiteral("CasePane"), [this] { rebuild(); }));
    connect(&state, &WorkScreenState::rebuilt, this,
            ErrorBoundary::guard(QStringLiteral("CasePane"), [this] { rebuild(); }));
    rebuild();
}

CasePane::~CasePane() = default;

QList<CaseRowWidget *> CasePane::rows() const
{
    return m_list->findChildren<CaseRowWidget *>(QString(), Qt::FindDirectChildrenOnly);
}

int CasePane::page() const
{
    return m_pages->currentIndex();
}

void CasePane::rebuild()
{
    switch (m_model->status()) {
    case CaseListModel::Status::Loading:
        m_pages->setCurrentIndex(0);
        return;
    case CaseListModel::Status::Failed:
        m_failure->setText(translate(QStringLiteral("errorLoadingData")));
        m_pages->setCurrentIndex(1);
        return;
    case CaseListModel::Status::Ready:
        break;
    }
    for (CaseRowWidget *row : rows())
        delete row;
    const QList<QVCase> &cases = m_model->cases();
    for (int index = 0; index < cases.size(); ++index) {
        m_state.rowUnread = m_state.unreadCaseIds.contains(cases.at(index).caseId);
        auto *row = new CaseRowWidget(cases.at(index), index, m_state, m_list);
        row->setMinimumHeight(40);
        connect(row, &CaseRowWidget::tapped, this,
                ErrorBoundary::guard(QStringLiteral("case row tap"),
                                     [this](int i) { m_model->tap(i); }));
        connect(row, &CaseRowWidget::secondaryPressed, this,
                ErrorBoundary::guard(QStringLiteral("case row press"), [this](int i, QPoint at) {
                    m_menuPosition = at;
                    m_model->press(i);
                }));
        connect(
            row, &CaseRowWidget::secondaryReleased, this,
            ErrorBoundary::guard(QStringLiteral("case row menu"), [this](int i) { openMenu(i); }));
        m_rows->insertWidget(index, row);
    }
    m_pages->setCurrentIndex(2);
}

std::unique_ptr<QMenu> CasePane::buildMenu(int index)
{
    auto menu = std::make_unique<QMenu>();
    menu->setStyleSheet(QStringLiteral("QMenu { background: #D7D4E4; color: black; }"
                                       "QMenu::item:disabled { color: grey; }"
                                       "QMenu::separator { height: 1px; background: #9E9E9E; }"));
    for (const CaseMenuItem &item : m_model->menu(index)) {
        if (item.isDivider()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(
            GlyphIcon::make(item.icon, item.style, BrandColours::purple(), 16), item.label);
        action->setData(item.value);
        action->setEnabled(item.enabled);
    }
    return menu;
}

void CasePane::openMenu(int index)
{
    if (index != m_state.selection.selectedCaseIndex || index >= m_model->cases().size())
        return;
    const QVCase qvCase = m_model->cases().at(index);
    // The menu lives until a choice or a dismissal; the choice runs on the case shown now.
    QMenu *menu = buildMenu(index).release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::triggered, this,
            ErrorBoundary::guard(QStringLiteral("case menu"), [this, qvCase](QAction *action) {
                m_model->choose(action->data().toString(), qvCase);
            }));
    menu->popup(m_menuPosition);
}
