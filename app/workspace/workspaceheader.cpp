#include "workspaceheader.h"

#include "workspaceactions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <localisation/localisation.h>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/glyphicon.h>
#include <workspace/state/workscreenstate.h>

namespace {

struct Column
{
    const char *key; ///< empty for a spacer
    int width;
};

constexpr Column columns[] = {{"case", 5}, {"labelCreated", 6}, {"labelLastUpdated", 5},
                              {"", 1},     {"version", 6},      {"sent", 4},
                              {"", 1},     {"confirmation", 4}, {"note", 2}};

} // namespace

WorkspaceHeader::WorkspaceHeader(WorkScreenState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("workspaceHeader"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    m_newCase = new QToolButton(this);
    m_newCase->setObjectName(QStringLiteral("newCase"));
    m_newCase->setAutoRaise(true);
    m_newCase->setIcon(
        GlyphIcon::make(0xF65E, AppFonts::IconStyle::Solid, BrandColours::purple(), 16));
    m_newCase->setIconSize(QSize(16, 16));
    m_newCase->setFixedWidth(28);
    QSizePolicy keep = m_newCase->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_newCase->setSizePolicy(keep);
    layout->addWidget(m_newCase);
    for (const Column &column : columns) {
        auto *title = new QLabel(this);
        title->setProperty("key", QString::fromLatin1(column.key));
        title->setFont(AppFonts::font(AppFonts::defaultFamily(), 13, QFont::Bold));
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_titles.append(title);
        layout->addWidget(title, column.width);
    }
    connect(m_newCase, &QToolButton::clicked, this, &WorkspaceHeader::newCaseClicked);
    refresh();
}

void WorkspaceHeader::refresh()
{
    m_newCase->setVisible(WorkspaceActions::canCreateCase(m_state));
    m_newCase->setToolTip(translate(QStringLiteral("tooltipNewCase")));
    for (QLabel *title : m_titles) {
        const QString key = title->property("key").toString();
        title->setText(key.isEmpty() ? QString() : translate(key));
    }
}
