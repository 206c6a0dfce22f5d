#include "workspaceheader.h"

#include "workscreen.h"
#include "workspaceactions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <localisation/localisation.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/columngeometry.h>
#include <widgets/glyphicon.h>
#include <workspace/caselist/caserowwidget.h>
#include <workspace/state/workscreenstate.h>

#ifdef QUORVEL_WORKSPACE_PANES
#include <workspace/panes/versionpane.h>
#endif

namespace {

ColumnGeometry versionColumns()
{
#ifdef QUORVEL_WORKSPACE_PANES
    return VersionPane::columns();
#else
    return {8, 8, 24, {7, 5, 3, 1}, 24};
#endif
}

/// One half of the header: the titles of keys over the columns of geometry.
QWidget *titleHalf(const ColumnGeometry &geometry, QWidget *leading, const QList<QWidget *> &titles,
                   QWidget *parent)
{
    auto *half = new QWidget(parent);
    auto *layout = new QHBoxLayout(half);
    geometry.applyMargins(layout, 4);
    geometry.fill(layout, leading, titles, nullptr);
    return half;
}

} // namespace

WorkspaceHeader::WorkspaceHeader(WorkScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("workspaceHeader"));
    m_newCase = new QToolButton(this);
    m_newCase->setObjectName(QStringLiteral("newCase"));
    m_newCase->setAutoRaise(true);
    m_newCase->setIcon(
        GlyphIcon::make(0xF65E, AppFonts::IconStyle::Solid, BrandColours::purple(), 16));
    m_newCase->setIconSize(QSize(16, 16));
    QSizePolicy keep = m_newCase->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_newCase->setSizePolicy(keep);

    const auto titlesOf = [this](std::initializer_list<const char *> keys) {
        QList<QWidget *> titles;
        for (const char *key : keys) {
            auto *title = new QLabel(this);
            title->setProperty("key", QString::fromLatin1(key));
            title->setFont(AppFonts::font(AppFonts::defaultFamily(), 13, QFont::Bold));
            m_titles.append(title);
            titles.append(title);
        }
        return titles;
    };
    // The two halves lie over the two panes of the upper box, which share its width equally
    // beside the box's border and divider.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(WorkScreen::boxInset, 0, WorkScreen::boxInset, 0);
    layout->setSpacing(WorkScreen::dividerWidth);
    layout->addWidget(titleHalf(CaseRowWidget::geometry(), m_newCase,
                                titlesOf({"case", "labelCreated", "labelLastUpdated"}), this),
                      1);
    layout->addWidget(titleHalf(versionColumns(), nullptr,
                                titlesOf({"version", "sent", "confirmation", "note"}), this),
                      1);
    connect(m_newCase, &QToolButton::clicked, this, &WorkspaceHeader::newCaseClicked);
    refresh();
}

void WorkspaceHeader::refresh()
{
    m_newCase->setVisible(WorkspaceActions::canCreateCase(m_state));
    m_newCase->setToolTip(translate(QStringLiteral("tooltipNewCase")));
    for (QLabel *title : m_titles) {
        const QString key = title->property("key").toString();
        title->setText(translate(key));
    }
}
