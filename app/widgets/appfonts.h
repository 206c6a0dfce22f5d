#pragma once

#include <QFont>
#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

/// The application's font families, registered from the asset folder.
///
/// "quorvel" (every text by default) and "quorvel-Regular" are Noto Sans with its CJK
/// companion, so that Korean, Japanese and Chinese texts render; "Oxygen-bold" is Oxygen Sans
/// Bold; the icon font comes in a solid and a regular style. Families are names the
/// application asks for; they resolve to the registered faces by substitution.
class AppFonts
{
public:
    enum class IconStyle
    {
        Solid,
        Regular
    };

    static QString defaultFamily() { return QStringLiteral("quorvel"); }
    static QString regularFamily() { return QStringLiteral("quorvel-Regular"); }
    static QString headingFamily() { return QStringLiteral("Oxygen-bold"); }

    /// The font files looked for in "assets/fonts".
    static QStringList fontAssets();

    /// Registers every font file of the assets that exists and maps the three families onto
    /// them. Returns the asset names that could not be registered. Safe to call again.
    static QStringList registerAll();
    /// The first half of registerAll() for a start that does not wait for the large text
    /// faces, in two steps so that the start does other work meanwhile. startSmallFaces() has
    /// the icon and heading faces registered on a worker thread, which then reads the system's
    /// font list (the first font lookup would otherwise read it on the main thread).
    /// finishSmallFaces() waits for the worker, notes the outcome, maps the families and
    /// returns the asset names that could not be registered. Call both on the main thread.
    struct PendingFaces
    {
        QStringList assets;
        QFuture<QList<int>> ids;
    };
    static PendingFaces startSmallFaces();
    static QStringList finishSmallFaces(PendingFaces pending);
    /// The second half: registers the text faces on a worker thread, after which every widget
    /// is laid out and drawn again (the system's own copies of those faces stand in
    /// meanwhile). done then runs on this thread with the assets that could not be
    /// registered, unless context is gone by then.
    static void registerTextFacesInBackground(QObject *context,
                                              std::function<void(const QStringList &missing)> done);
    /// Puts the CJK face of language first among the fallbacks (Korean, Japanese and Chinese
    /// share code points but not glyph shapes).
    static void applyLanguage(const QString &code);

    /// A font of family at a size in logical pixels.
    static QFont font(const QString &family, qreal pixelSize, int weight = QFont::Normal);
    /// The icon font in a style at a size in logical pixels.
    static QFont iconFont(IconStyle style, int pixelSize);
    /// The text of one glyph of the icon font.
    static QString glyph(char32_t codePoint);
};
