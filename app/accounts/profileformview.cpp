/*
 * Builds the profile grid shared by two account forms: eight text fields in four rows of two, each
 * created by add(). add() labels a field from the translation table, relabels it on every language
 * change and writes each edit straight into the form model under the field's name. The constructor
 * then sets trailing icons: a pen on every field except the two password fields, a grey lock on a
 * read-only e-mail, and the toggle callback on the password pair. refresh() pulls each field's
 * error from the model and sets the password pair's visibility and eye glyph. The owner calls it
 * after each state change.
 */
#include "profileformview.h"

#include "formmodel.h"

#include <QGridLayout>
#include <localisation/localisation.h>
#include <widgets/brandcolours.h>
#include <widgets/connectguarded.h>
#include <widgets/formtextfield.h>
#include <widgets/glyphicon.h>

ProfileFormView::ProfileFormView(FormModel &form, bool emailReadOnly,
                                 std::function<void()> togglePasswords, QWidget *parent)
    : QWidget(parent)
    , m_form(form)
{
    m_grid = new QGridLayout(this);
    m_grid->setHorizontalSpacing(24);
    m_grid->setVerticalSpacing(12);
    add(QStringLiteral("first_name"), QStringLiteral("firstName"), 0, 0);
    add(QStringLiteral("last_name"), QStringLiteral("lastName"), 0, 1);
    add(QStringLiteral("company"), QStringLiteral("company"), 1, 0);
    add(QStringLiteral("telephone"), QStringLiteral("telephone"), 1, 1);
    // The e-mail field is kept so the read-only branch below can replace its pen with a lock.
    FormTextField *email = add(QStringLiteral("email"), QStringLiteral("email"), 2, 0);
    add(QStringLiteral("country"), QStringLiteral("country"), 2, 1);
    FormTextField *password = add(QStringLiteral("password"), QStringLiteral("newPassword"), 3, 0);
    FormTextField *confirm =
        add(QStringLiteral("confirm_password"), QStringLiteral("confirmPassword"), 3, 1);

    const QIcon pen =
        GlyphIcon::make(GlyphIcon::pen, AppFonts::IconStyle::Solid, BrandColours::purple(), 16);
    // This runs before the read-only branch, so the lock set there overrides the pen on the e-mail
    // field.
    for (FormTextField *field : std::as_const(m_fields))
        if (field != password && field != confirm)
            field->setTrailingIcon(pen);
    if (emailReadOnly) {
        email->setReadOnly(true);
        // A read-only field receives no edits, so its text is copied from the model once, here.
        email->setText(form.value(email->field()));
        email->setTrailingIcon(GlyphIcon::make(GlyphIcon::lock, AppFonts::IconStyle::Solid,
                                               BrandColours::cancelGrey(), 16));
    }
    // The password pair gets the click handler with an empty icon; refresh() supplies the eye
    // glyph later.
    password->setTrailingIcon(QIcon(), togglePasswords);
    confirm->setTrailingIcon(QIcon(), togglePasswords);
}

FormTextField *ProfileFormView::add(const QString &name, const QString &labelKey, int row,
                                    int column)
{
    auto *field = new FormTextField(name, translate(labelKey), this);
    connectGuarded(&Localisation::instance(), &Localisation::languageChanged, field,
                   [field, labelKey] { field->setLabel(translate(labelKey)); });
    m_grid->addWidget(field, row, column);
    // The field is keyed by its form field name. The same key serves refresh()'s error lookup and
    // the field() accessor.
    m_fields.insert(name, field);
    connectGuarded(field, &FormTextField::edited, this,
                   [this, name](const QString &text) { m_form.setValue(name, text); });
    return field;
}

void ProfileFormView::refresh(bool showPasswords)
{
    // Every message comes from the model on each refresh, so the view never tracks errors itself.
    for (FormTextField *field : std::as_const(m_fields))
        field->setError(m_form.error(field->field()));
    const QIcon eye = GlyphIcon::make(showPasswords ? GlyphIcon::eye : GlyphIcon::crossedEye,
                                      AppFonts::IconStyle::Solid, BrandColours::purple(), 16);
    // The constructor always adds both names, so value() finds a field for each here.
    for (const char *name : {"password", "confirm_password"}) {
        FormTextField *field = m_fields.value(QLatin1String(name));
        // While showPasswords is false the pair is hidden. The eye glyph follows the same flag.
        field->setHidden(!showPasswords);
        field->setTrailingIcon(eye);
    }
}
