#pragma once

#include "planchoices.h"

#include <QWidget>

class QComboBox;
class QLabel;

/// The plan dropdown of the account forms (form field "products"): one entry per product,
/// valued by its first price id. The closed field shows the entry of the current value, or
/// nothing when no entry has it.
class PlanSelector : public QWidget
{
    Q_OBJECT

public:
    PlanSelector(const QString &label, const QString &value, const QList<Product> &products,
                 QWidget *parent = nullptr);

    QString value() const { return m_value; }
    void setValue(const QString &value);
    void setProducts(const QList<Product> &products);
    void setLabel(const QString &label);
    QString label() const;
    /// While blocked the field ignores all pointer input and reports no change.
    void setBlocked(bool blocked);
    bool isBlocked() const { return m_blocked; }
    QComboBox *comboBox() const { return m_box; }
    /// The text the closed field shows.
    QString shownText() const;

signals:
    /// The user picked an entry.
    void changed(const QString &priceId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showValue();

    QLabel *m_label;
    QComboBox *m_box;
    QString m_value;
    bool m_blocked = false;
};
