#pragma once

#include <QColor>

/// The colours that carry a meaning everywhere in the application.
namespace BrandColours {
inline QColor purple()
{
    return QColor::fromRgba(0xFF5610D4);
}
inline QColor accentGreen()
{
    return QColor::fromRgba(0xFF03F59D);
}
inline QColor errorRed()
{
    return QColor::fromRgba(0xFFD40D3A);
}
inline QColor successTeal()
{
    return QColor::fromRgba(0xFF0D9488);
}
inline QColor modifiedBlue()
{
    return QColor::fromRgba(0xFF0D4AD4);
}
inline QColor othersPurple()
{
    return QColor::fromRgba(0xFF9578E0);
}
inline QColor draftGoldenrod()
{
    return QColor::fromRgba(0xFFB8860B);
}
inline QColor lavender()
{
    return QColor::fromRgba(0xFFD7D4E4);
}
inline QColor deepPurple()
{
    return QColor::fromRgba(0xFF673AB7);
}
inline QColor cancelGrey()
{
    return QColor::fromRgba(0xFF9E9E9E);
}
inline QColor actionYellow()
{
    return QColor::fromRgba(0xFFFFEB3B);
}
} // namespace BrandColours
