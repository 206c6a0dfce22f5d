#pragma once

#include <QIcon>
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QLineEdit;

/// One text field of an account form: its label, the line edit (named after the form field),
/// an icon at its end and the validation message under it.
class FormTextField : public QWidget
{
    Q_OBJECT

public:
    FormTextField(const QString &field, const QString &label, QWidget *parent = nullptr);

    QString field() const { return m_field; }
    QLineEdit *edit() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    QString label() const;

    /// The message under the field; empty hides it.
    void setError(const QString &message);
    QString error() const;

    /// The icon at the end of the field; with onClick it is a button.
    void setTrailingIcon(const QIcon &icon, std::function<void()> onClick = {});
    QAction *trailingAction() const { return m_action; }
    void setHidden(bool hidden);
    void setReadOnly(bool readOnly);
    void setTextColour(const QColor &colour);

    /// The colour of validation messages: the brand's red, darkened to read on the page.
    static QColor errorColour();

signals:
    /// The user changed the text.
    void edited(const QString &text);

private:
    QString m_field;
    QLabel *m_label;
    QLineEdit *m_edit;
    QLabel *m_error;
    QAction *m_action = nullptr;
};
