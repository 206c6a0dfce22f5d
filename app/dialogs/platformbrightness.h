#pragma once

#include <functional>

class QWidget;

/// Whether the platform shows light or dark application colours, read at each call.
class PlatformBrightness
{
public:
    enum class Brightness
    {
        Light,
        Dark
    };
    using Source = std::function<Brightness(const QWidget *context)>;

    /// The brightness for the screen of context: from the installed source, else from the
    /// application palette that the platform gives (a dark window colour means dark).
    static Brightness of(const QWidget *context);
    /// Replaces the source; an empty source restores the platform's.
    static void setSource(Source source);
};
