/*
 * Preset title-row icons: each fixes a glyph, an icon style, a brand colour and the 18 pixel size
 * that the frame lays out.
 */
#include "dialogicon.h"

#include <widgets/brandcolours.h>

DialogIcon DialogIcon::success()
{
    return {0xF058, AppFonts::IconStyle::Regular, BrandColours::purple(), 18};
}

DialogIcon DialogIcon::failure()
{
    return {0xF057, AppFonts::IconStyle::Regular, BrandColours::errorRed(), 18};
}

DialogIcon DialogIcon::question()
{
    return {0xF129, AppFonts::IconStyle::Solid, BrandColours::purple(), 18};
}

DialogIcon DialogIcon::input()
{
    return {0xF303, AppFonts::IconStyle::Solid, BrandColours::purple(), 18};
}
