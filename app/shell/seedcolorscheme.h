#pragma once

#include <QColor>

/// A light colour scheme derived from one seed colour: tones of the seed's hue at fixed
/// lightness steps (CIE L*), with the seed's chroma for the primary roles and little chroma
/// for the neutral surfaces.
struct SeedColorScheme
{
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor secondaryContainer;
    QColor surface;
    QColor surfaceVariant;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor outline;
    /// Text of disabled controls: grey, and still readable on the surfaces.
    QColor disabledText;
    QColor error;

    static SeedColorScheme fromSeed(const QColor &seed);
    /// The colour of hue and chroma (CIE LCh) at tone L*, chroma reduced until it fits sRGB.
    static QColor tone(qreal hue, qreal chroma, qreal lightness);
};
