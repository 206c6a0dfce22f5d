/*
 * A plain text editor whose fixed height tracks its wrapped line count. On every text change and
 * resize it counts the lines in each block's layout and clamps the count between the minimum and
 * the maximum. It then sets a height of that many line spacings plus the document margin, frame
 * and contents margins. Text beyond the maximum scrolls inside the field. Whether Enter emits
 * submitted or edits as usual is chosen at construction.
 */
#include "growingtextfield.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <widgets/connectguarded.h>

GrowingTextField::GrowingTextField(EnterKey enterKey, int minLines, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_enterKey(enterKey)
    , m_minLines(minLines)
    , m_maxLines(maxLines)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves the focus instead of inserting a tab, so the keyboard can reach the dialog's
    // buttons.
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connectGuarded(this, &QPlainTextEdit::textChanged, this, &GrowingTextField::fitHeight);
    fitHeight();
}

int GrowingTextField::wrappedLineCount() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        // A block with no laid-out lines still counts as one. For example, an empty document gives
        // 1, and three blocks wrapping to 2, 1 and 1 lines give 4.
        lines += (layout && layout->lineCount() > 0) ? layout->lineCount() : 1;
    }
    return qMax(1, lines);
}

int GrowingTextField::visibleLineCount() const
{
    // With bounds 1 and 5, seven wrapped lines show 5 and the rest scroll; an empty text still
    // shows 1.
    return qBound(m_minLines, wrappedLineCount(), m_maxLines);
}

void GrowingTextField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_enterKey == EnterKey::Submits) {
        event->accept();
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void GrowingTextField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingTextField::fitHeight()
{
    const int lineHeight = fontMetrics().lineSpacing();
    const QMargins margins = contentsMargins();
    const int documentMargin = int(2 * document()->documentMargin());
    const int height = visibleLineCount() * lineHeight + documentMargin + 2 * frameWidth() +
                       margins.top() + margins.bottom();
    // A height change causes resizeEvent, which calls fitHeight again; this check stops that
    // second pass from setting the height once more.
    if (height != this->height())
        setFixedHeight(height);
    ensureCursorVisible();
}
