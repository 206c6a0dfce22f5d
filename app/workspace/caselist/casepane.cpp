/*
 * Shows the case list as three stacked pages (indicator, failure text, scrollable rows), chosen by
 * the model's status. A rebuild runs on every model change and on the state's rebuilt signal, and
 * recreates every row widget from the model. A RowCursor tracks the keyboard's current row, which
 * is marked and scrolled into view only while the pane has focus. A secondary press stores the
 * position and selects the case, and the release opens the menu there.
 */
#include "casepane.h"

#include "caselistmodel.h"
#include "caserowwidget.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <localisation/localisation.h>
#include <widgets/activityindicator.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/connectguarded.h>
#include <widgets/glyphicon.h>
#include <widgets/menustyle.h>
#include <workspace/state/workscreenstate.h>

CasePane::CasePane(WorkScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_model(new CaseListModel(state, this))
{
    setObjectName(QStringLiteral("casePane"));
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    // Page indices follow the order of addWidget: 0 waiting, 1 failure, 2 list. rebuild and
    // keyPressEvent rely on them.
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
    // The pane, not its scroll area, takes the keys: arrows move the current row.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(CaseRowWidget::listInset, 4, CaseRowWidget::listInset, 4);
    m_rows->setSpacing(2);
    // The stretch stays last, and rows are inserted before it, so the list packs at the top.
    m_rows->addStretch(1);
    m_scroll->setWidget(m_list);
    m_pages->addWidget(m_scroll);

    connectGuarded(m_model, &CaseListModel::changed, this, [this] { rebuild(); });
    connectGuarded(&state, &WorkScreenState::rebuilt, this, [this] { rebuild(); });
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
    // All rows are deleted and recreated, so each row's index matches its position in the model's
    // list.
    for (CaseRowWidget *row : rows())
        delete row;
    const QList<QVCase> &cases = m_model->cases();
    for (int index = 0; index < cases.size(); ++index) {
        // The unread flag is set on the shared state anew just before each row is built.
        m_state.rowUnread = m_state.unreadCaseIds.contains(cases.at(index).caseId);
        auto *row = new CaseRowWidget(cases.at(index), index, m_state, m_list);
        row->setMinimumHeight(40);
        connectGuarded(row, &CaseRowWidget::tapped, this, [this](int i) { m_model->tap(i); });
        connectGuarded(row, &CaseRowWidget::secondaryPressed, this, [this](int i, QPoint at) {
            m_menuPosition = at;
            m_model->press(i);
        });
        connectGuarded(row, &CaseRowWidget::secondaryReleased, this,
                       [this](int i) { openMenu(i); });
        // The pane filters each row's events to follow clicks on it.
        row->installEventFilter(this);
        m_rows->insertWidget(index, row);
    }
    m_cursor.setCount(int(cases.size()));
    m_pages->setCurrentIndex(2);
    showCurrent();
}

bool CasePane::eventFilter(QObject *watched, QEvent *event)
{
    // A click on a row makes it the current one, as in an item view.
    if (event->type() == QEvent::MouseButtonPress) {
        if (auto *row = qobject_cast<CaseRowWidget *>(watched)) {
            m_cursor.setCurrent(row->index());
            showCurrent();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CasePane::keyPressEvent(QKeyEvent *event)
{
    const QList<CaseRowWidget *> shown =
        m_pages->currentIndex() == 2 ? rows() : QList<CaseRowWidget *>();
    m_cursor.setCount(int(shown.size()));
    // A page is as many 40-pixel rows as the viewport holds, at least one; for example, a
    // 430-pixel viewport gives 10.
    const int pageStep = qMax(1, m_scroll->viewport()->height() / 40);
    const RowCursor::Action action = m_cursor.handleKey(event->key(), event->modifiers(), pageStep);
    CaseRowWidget *current = shown.value(m_cursor.current());
    switch (action) {
    case RowCursor::Action::None:
        QWidget::keyPressEvent(event);
        return;
    case RowCursor::Action::Moved:
        showCurrent();
        break;
    case RowCursor::Action::Activate:
        if (current)
            current->tap();
        break;
    case RowCursor::Action::OpenMenu:
        if (current)
            current->requestMenu();
        break;
    }
    event->accept();
}

void CasePane::focusInEvent(QFocusEvent *event)
{
    m_cursor.focusEntered();
    showCurrent();
    QWidget::focusInEvent(event);
}

void CasePane::focusOutEvent(QFocusEvent *event)
{
    // showCurrent marks a row only while the pane has focus, so this call clears the mark on focus
    // loss.
    showCurrent();
    QWidget::focusOutEvent(event);
}

void CasePane::showCurrent()
{
    const QList<CaseRowWidget *> shown = rows();
    for (int index = 0; index < shown.size(); ++index) {
        const bool current = hasFocus() && index == m_cursor.current();
        shown.at(index)->setCurrent(current);
        if (current)
            m_scroll->ensureWidgetVisible(shown.at(index), 0, 0);
    }
}

std::unique_ptr<QMenu> CasePane::buildMenu(int index)
{
    auto menu = std::make_unique<QMenu>();
    MenuStyle::apply(menu.get());
    for (const CaseMenuItem &item : m_model->menu(index)) {
        if (item.isDivider()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(MenuStyle::icon(item.icon, item.style), item.label);
        action->setData(item.value);
        action->setEnabled(item.enabled);
    }
    return menu;
}

void CasePane::openMenu(int index)
{
    // The menu opens only for the row the press just selected. A release on another row, or an
    // index past a rebuilt list, opens nothing.
    if (index != m_state.selection.selectedCaseIndex || index >= m_model->cases().size())
        return;
    // The case is copied now, so a choice acts on it even if the list is rebuilt while the menu is
    // open.
    const QVCase qvCase = m_model->cases().at(index);
    // The menu lives until a choice or a dismissal; the choice runs on the case shown now.
    QMenu *menu = buildMenu(index).release();
    // The released menu deletes itself once it closes, whether an item was chosen or it was
    // dismissed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connectGuarded(menu, &QMenu::triggered, this, [this, qvCase](QAction *action) {
        m_model->choose(action->data().toString(), qvCase);
    });
    // popup returns at once; the choice arrives later through triggered.
    menu->popup(m_menuPosition);
}
