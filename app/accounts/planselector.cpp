/*
 * Wraps a labelled combo box of plans and keeps the chosen price id in m_value, apart from what
 * the box shows. setProducts() and setValue() refill or reselect the box with its signals blocked,
 * so only a user's activation emits changed(). setBlocked() makes the box refuse mouse, wheel and
 * key input while it still shows the value.
 */
#include "planselector.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <widgets/appfonts.h>
#include <widgets/brandcolours.h>
#include <widgets/buttonstyle.h>
#include <widgets/connectguarded.h>

PlanSelector::PlanSelector(const QString &label, const QString &value,
                           const QList<Product> &products, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
{
    setObjectName(QStringLiteral("products"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, this);
    m_label->setObjectName(QStringLiteral("products_label"));
    m_label->setFont(AppFonts::font(AppFonts::regularFamily(), 12.5));
    m_label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(BrandColours::purple().name()));
    m_box = new QComboBox(this);
    m_box->setObjectName(QStringLiteral("products_box"));
    m_box->setFont(AppFonts::font(AppFonts::regularFamily(), 14));
    const QString lavender = BrandColours::lavender().name();
    // The focus ring takes the place of padding, so the field keeps its size.
    m_box->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; border: 1px solid %2; "
                       "border-radius: 4px; padding: 2px 6px; }"
                       "QComboBox:focus { border: 2px solid %4; padding: 1px 5px; }"
                       "QComboBox QAbstractItemView { background: %1; color: black;"
                       " selection-background-color: %2; selection-color: %3; }")
            .arg(lavender, BrandColours::purple().name(), BrandColours::accentGreen().name(),
                 ButtonStyle::focusRing().name()));
    m_box->installEventFilter(this);
    layout->addWidget(m_label);
    layout->addWidget(m_box);
    setProducts(products);
    // activated is emitted only for a user's choice, not for index changes made in code, and a
    // blocked selector ignores it.
    connectGuarded(m_box, &QComboBox::activated, this, [this](int index) {
        if (m_blocked || index < 0)
            return;
        m_value = m_box->itemData(index).toString();
        emit changed(m_value);
    });
}

void PlanSelector::setProducts(const QList<Product> &products)
{
    // Blocking signals keeps clear() and addItem() from reporting index changes while the list is
    // rebuilt.
    const QSignalBlocker blocker(m_box);
    m_box->clear();
    for (const PlanEntry &entry : PlanChoices::entries(products))
        m_box->addItem(entry.text, entry.priceId);
    // The kept value is reapplied after the refill, so a choice survives a new product list when
    // its price id is still offered.
    showValue();
}

void PlanSelector::setValue(const QString &value)
{
    // The value is kept even when no entry has it, and appears once setProducts() adds that price
    // id.
    m_value = value;
    showValue();
}

void PlanSelector::setLabel(const QString &label)
{
    m_label->setText(label);
}

QString PlanSelector::label() const
{
    return m_label->text();
}

void PlanSelector::setBlocked(bool blocked)
{
    m_blocked = blocked;
    // Mouse transparency and the loss of focus, together with the event filter, keep a blocked box
    // from opening or changing.
    m_box->setAttribute(Qt::WA_TransparentForMouseEvents, blocked);
    m_box->setFocusPolicy(blocked ? Qt::NoFocus : Qt::StrongFocus);
}

QString PlanSelector::shownText() const
{
    // An unmatched value leaves index -1, for which the empty text is returned.
    return m_box->currentIndex() >= 0 ? m_box->currentText() : QString();
}

bool PlanSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && m_blocked) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            // Swallowing these events stops any press, wheel turn or key that still reaches a
            // blocked box.
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlanSelector::showValue()
{
    const QSignalBlocker blocker(m_box);
    // findData gives -1 when no entry has m_value, which clears the shown choice.
    m_box->setCurrentIndex(m_box->findData(m_value));
}
