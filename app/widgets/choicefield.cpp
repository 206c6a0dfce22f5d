#include "choicefield.h"

#include "appfonts.h"
#include "brandcolours.h"
#include "connectguarded.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

ChoiceField::ChoiceField(const QString &field, const QString &label, const QList<Option> &options,
                         QWidget *parent)
    : QWidget(parent)
{
    setObjectName(field);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, this);
    m_label->setObjectName(field + QStringLiteral("_label"));
    m_label->setFont(AppFonts::font(AppFonts::regularFamily(), 12.5));
    m_label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(BrandColours::purple().name()));
    layout->addWidget(m_label);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (const Option &option : options) {
        auto *button = new QRadioButton(option.second, this);
        button->setObjectName(field + QLatin1Char('_') + option.first);
        button->setFont(AppFonts::font(AppFonts::regularFamily(), 13));
        m_group->addButton(button);
        m_buttons.append({option.first, button});
        row->addWidget(button);
        connectGuarded(button, &QRadioButton::toggled, this, [this, value = option.first](bool on) {
            if (on)
                emit chosen(value);
        });
    }
    row->addStretch();
    layout->addLayout(row);
}

QString ChoiceField::value() const
{
    for (const auto &[value, button] : m_buttons)
        if (button->isChecked())
            return value;
    return {};
}

void ChoiceField::setValue(const QString &value)
{
    const QSignalBlocker blocker(this);
    bool found = false;
    for (const auto &[optionValue, button] : m_buttons) {
        if (optionValue == value) {
            button->setChecked(true);
            found = true;
        }
    }
    if (!found) {
        m_group->setExclusive(false);
        for (const auto &entry : m_buttons)
            entry.second->setChecked(false);
        m_group->setExclusive(true);
    }
}

void ChoiceField::setLabel(const QString &label)
{
    m_label->setText(label);
}

QRadioButton *ChoiceField::button(const QString &value) const
{
    for (const auto &[optionValue, button] : m_buttons)
        if (optionValue == value)
            return button;
    return nullptr;
}
