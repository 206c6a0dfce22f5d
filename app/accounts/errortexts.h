#pragma once

#include <QString>

/// How the account screens turn caught errors into texts.
namespace ErrorTexts {

/// The error rendering with every part in square brackets removed (each part on its own,
/// shortest match, within one line), followed by ".": "[auth/x] Bad." gives " Bad..".
QString withoutBracketedParts(const QString &rendering);

/// The text of the error being handled ("[plugin/code] message" for a backend error). Call
/// only inside a catch block.
QString current();

} // namespace ErrorTexts
