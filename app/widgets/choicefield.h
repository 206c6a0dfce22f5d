#pragma once

#include <QList>
#include <QPair>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QRadioButton;

/// A radio choice of an account form: a label and one button per option, each option shown
/// by its text and stored as its value.
class ChoiceField : public QWidget
{
    Q_OBJECT

public:
    using Option = QPair<QString, QString>; // value, text

    ChoiceField(const QString &field, const QString &label, const QList<Option> &options,
                QWidget *parent = nullptr);

    /// The chosen value; empty when no option is chosen.
    QString value() const;
    /// Chooses the option with value; a value of no option leaves none chosen.
    void setValue(const QString &value);
    void setLabel(const QString &label);
    QRadioButton *button(const QString &value) const;

signals:
    void chosen(const QString &value);

private:
    QLabel *m_label;
    QButtonGroup *m_group;
    QList<QPair<QString, QRadioButton *>> m_buttons;
};
