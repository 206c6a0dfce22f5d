/*
 * Builds one labelled form field as a vertical stack of label, line edit and a hidden,
 * word-wrapped error label, and names each child after the field so it can be found by object
 * name. The edit's textEdited is relayed as edited, so only the user's edits reach listeners, not
 * setText. Setters change the children in place; the trailing icon action is made on first use and
 * reused after.
 */
#include "formtextfield.h"

#include "appfonts.h"
#include "brandcolours.h"
#include "connectguarded.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/colourcontrast.h>

FormTextField::FormTextField(const QString &field, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_field(field)
{
    setObjectName(field + QStringLiteral("_field"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_label = new QLabel(label, this);
    m_label->setObjectName(field + QStringLiteral("_label"));
    m_label->setFont(AppFonts::font(AppFonts::regularFamily(), 12.5));
    m_label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(BrandColours::purple().name()));
    m_edit = new QLineEdit(this);
    // The edit carries the bare field name; the label, error and icon take it with a suffix.
    m_edit->setObjectName(field);
    m_edit->setFont(AppFonts::font(AppFonts::regularFamily(), 14));
    m_edit->setMinimumWidth(220);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: none; "
                                         "border-bottom: 1px solid %1; padding: 4px; }")
                              .arg(BrandColours::purple().name()));
    m_error = new QLabel(this);
    m_error->setObjectName(field + QStringLiteral("_error"));
    m_error->setFont(AppFonts::font(AppFonts::regularFamily(), 12));
    // The colour is set once here from errorColour(), so the message keeps its contrast against
    // the lavender page.
    m_error->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(errorColour().name()));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);
    // Height the field is given beyond its own (a taller neighbour in a row, a large window)
    // goes below it: the label stays on its line and the line above the message.
    layout->addStretch(1);
    connect(m_edit, &QLineEdit::textEdited, this, &FormTextField::edited);
}

QColor FormTextField::errorColour()
{
    // The brand red is kept when it already reaches 4.5 against lavender; else readableOn moves it
    // toward black or white, whichever contrasts more with lavender, just far enough to reach it.
    return ColourContrast::readableOn(BrandColours::errorRed(), BrandColours::lavender());
}

QString FormTextField::text() const
{
    return m_edit->text();
}

void FormTextField::setText(const QString &text)
{
    // Setting only on a change leaves the cursor where it is when the same text comes back.
    if (m_edit->text() != text) {
        m_edit->setText(text);
        // A read-only text is read from its start, not scrolled to its end.
        if (m_edit->isReadOnly())
            m_edit->setCursorPosition(0);
    }
}

void FormTextField::setLabel(const QString &label)
{
    m_label->setText(label);
}

QString FormTextField::label() const
{
    return m_label->text();
}

void FormTextField::setError(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

QString FormTextField::error() const
{
    // isVisible is false while the field or its window is hidden, so then this returns an empty
    // string even with a message set.
    return m_error->isVisible() ? m_error->text() : QString();
}

void FormTextField::setTrailingIcon(const QIcon &icon, std::function<void()> onClick)
{
    // Created once; later calls only swap the icon, so the action keeps its place and its object
    // name.
    if (!m_action) {
        m_action = m_edit->addAction(icon, QLineEdit::TrailingPosition);
        m_action->setObjectName(m_field + QStringLiteral("_icon"));
    } else {
        m_action->setIcon(icon);
    }
    if (onClick) {
        // Dropping earlier handlers first makes a new onClick replace the old one rather than run
        // beside it; without onClick the old handler stays.
        disconnect(m_action, &QAction::triggered, nullptr, nullptr);
        connectGuarded(m_action, &QAction::triggered, this, std::move(onClick));
    }
}

void FormTextField::setHidden(bool hidden)
{
    // Only the echo mode changes: the text is masked and the field stays visible.
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

void FormTextField::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
    // NoFocus keeps a read-only field out of the Tab order.
    m_edit->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

void FormTextField::setTextColour(const QColor &colour)
{
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, colour);
    m_edit->setPalette(palette);
    // Set as a style sheet rule as well as in the palette; each call appends one more rule, and
    // the later rule wins over earlier ones of the same selector.
    m_edit->setStyleSheet(m_edit->styleSheet() +
                          QStringLiteral(" QLineEdit { color: %1; }").arg(colour.name()));
}
