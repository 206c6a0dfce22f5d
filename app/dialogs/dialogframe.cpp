/*
 * Builds the shared dialog's widget tree: a vertical layout holds a title row with the icon glyph
 * and a wrapping title, a body that callers fill through body(), and a button row. A stretch at
 * the start of that row pushes the buttons to the right. The two add-button methods append to the
 * row in call order and tie clicks to done() with the matching outcome code, so a caller adds the
 * cancelling button before the consenting one to get that order on screen.
 */
#include "dialogframe.h"

#include "dialogstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <widgets/appfonts.h>
#include <widgets/connectguarded.h>

DialogFrame::DialogFrame(QWidget *parent, const DialogIcon &icon, const QString &title)
    : QDialog(parent)
{
    // Qt::Widget keeps the frame embedded in its parent, the barrier, rather than opening a
    // top-level window; DialogSession sets the flags again after building it.
    setWindowFlags(Qt::Widget);
    // The QDialog#sharedDialog rule of the dialog sheet matches this name, so renaming it loses
    // the background and rounded corners.
    setObjectName(QStringLiteral("sharedDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(DialogStyle::dialogSheet());
    setMinimumWidth(320);
    setMaximumWidth(560);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(16);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *iconLabel = new QLabel(AppFonts::glyph(icon.codePoint), this);
    iconLabel->setObjectName(QStringLiteral("dialogIcon"));
    iconLabel->setFont(AppFonts::iconFont(icon.style, icon.size));
    // The dialog sheet gives every QLabel the regular family at 14px, which would override
    // setFont, so this label's own sheet restates the icon's colour, family and size; the weight
    // follows the style, 900 for solid and 400 otherwise.
    iconLabel->setStyleSheet(
        QStringLiteral("QLabel { color: %1; font-family: \"%2\"; font-size: %3px;"
                       " font-weight: %4; }")
            .arg(icon.colour.name(QColor::HexArgb),
                 AppFonts::iconFont(icon.style, icon.size).family(), QString::number(icon.size),
                 icon.style == AppFonts::IconStyle::Solid ? QStringLiteral("900")
                                                          : QStringLiteral("400")));
    titleRow->addWidget(iconLabel, 0, Qt::AlignVCenter);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    titleRow->addWidget(m_title, 1, Qt::AlignVCenter);
    outer->addLayout(titleRow);

    m_body = new QVBoxLayout;
    m_body->setSpacing(6);
    outer->addLayout(m_body, 1);

    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(12);
    // This stretch is added before any button, so every button added later sits at the right end.
    m_buttons->addStretch(1);
    outer->addLayout(m_buttons);
}

QPushButton *DialogFrame::addCancellingButton(const QString &text)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("cancelButton"));
    DialogStyle::makeCancelling(button);
    // Refused (2) differs from Dismissed, so callers can tell the cancel button apart from Escape
    // or a click outside.
    connectGuarded(button, &QPushButton::clicked, this, [this] { done(Refused); });
    m_buttons->addWidget(button);
    return button;
}

QPushButton *DialogFrame::addConsentingButton(const QString &text, bool closesDialog)
{
    auto *button = new QPushButton(text, this);
    button->setObjectName(QStringLiteral("confirmButton"));
    DialogStyle::makeConsenting(button);
    // Enter anywhere in the dialog presses it, as it does the default button of any dialog.
    button->setDefault(true);
    // With closesDialog false the button still looks and acts as the default, but only the
    // caller's own clicked handler can close the dialog.
    if (closesDialog)
        connectGuarded(button, &QPushButton::clicked, this, [this] { done(Consented); });
    m_buttons->addWidget(button);
    return button;
}
