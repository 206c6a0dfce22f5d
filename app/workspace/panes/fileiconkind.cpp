/*
 * Maps a file's stored extension to an icon kind, and each kind to a glyph of the icon font.
 * fileIconKind walks a fixed, ordered table of extension lists that is built once on first use. It
 * returns the kind of the first list holding the extension, or Generic when no list holds it.
 * fileIconGlyph turns that kind into a code point and style through a switch, so a row goes from
 * extension to kind to glyph.
 */
#include "fileiconkind.h"

#include <QStringList>
#include <array>
#include <utility>

namespace {

using KindList = std::pair<FileIconKind, QStringList>;

// Looked through in this order; the first list that holds the extension decides. "epun" and
// "case" are the stored spellings the lists have always had.
const std::array<KindList, 11> &kindLists()
{
    // Function-local static, so it is built on the first call and shared by every later one. It
    // holds 11 lists, one for each kind except Generic, which has no list of its own.
    static const std::array<KindList, 11> lists{{
        {FileIconKind::Pdf, {QStringLiteral("pdf")}},
        {FileIconKind::Archive, {QStringLiteral("zip"), QStringLiteral("epun")}},
        {FileIconKind::Word, {QStringLiteral("doc"), QStringLiteral("docx")}},
        {FileIconKind::Spreadsheet,
         {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("ods")}},
        {FileIconKind::Presentation,
         {QStringLiteral("ppt"), QStringLiteral("pptx"), QStringLiteral("odp")}},
        {FileIconKind::Text, {QStringLiteral("txt"), QStringLiteral("rtf"), QStringLiteral("odt")}},
        {FileIconKind::Image,
         {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
          QStringLiteral("gif"), QStringLiteral("ico"), QStringLiteral("bmp"),
          QStringLiteral("tiff"), QStringLiteral("webp"), QStringLiteral("svg")}},
        {FileIconKind::Video,
         {QStringLiteral("avi"), QStringLiteral("mov"), QStringLiteral("mkv"),
          QStringLiteral("case"), QStringLiteral("wmv"), QStringLiteral("m4v"),
          QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("3gp"),
          QStringLiteral("webm")}},
        {FileIconKind::Code,
         {QStringLiteral("cpp"),   QStringLiteral("cs"),   QStringLiteral("java"),
          QStringLiteral("py"),    QStringLiteral("js"),   QStringLiteral("rb"),
          QStringLiteral("ts"),    QStringLiteral("go"),   QStringLiteral("php"),
          QStringLiteral("swift"), QStringLiteral("rs"),   QStringLiteral("html"),
          QStringLiteral("css"),   QStringLiteral("scss"), QStringLiteral("jsx"),
          QStringLiteral("tsx"),   QStringLiteral("json"), QStringLiteral("xml"),
          QStringLiteral("yaml"),  QStringLiteral("yml"),  QStringLiteral("ini"),
          QStringLiteral("env")}},
        {FileIconKind::Audio,
         {QStringLiteral("mid"), QStringLiteral("midi"), QStringLiteral("aiff"),
          QStringLiteral("opus"), QStringLiteral("ape"), QStringLiteral("alac"),
          QStringLiteral("flac"), QStringLiteral("mfa"), QStringLiteral("ogg"),
          QStringLiteral("wma"), QStringLiteral("aac"), QStringLiteral("mp3"),
          QStringLiteral("pcm"), QStringLiteral("wav")}},
        {FileIconKind::Csv, {QStringLiteral("csv")}},
    }};
    return lists;
}

} // namespace

FileIconKind fileIconKind(const QString &extension)
{
    // Linear search over at most 11 lists. No extension appears in two of them, so the order only
    // decides once an extension is added to a second list.
    for (const KindList &list : kindLists()) {
        // An exact, case-sensitive match: "PDF" or " pdf" finds nothing, and an empty string finds
        // nothing either, since no list holds it.
        if (list.second.contains(extension, Qt::CaseSensitive))
            return list.first;
    }
    // Reached for "-", for unknown extensions and for known ones in another case.
    return FileIconKind::Generic;
}

PaneGlyph fileIconGlyph(FileIconKind kind)
{
    // Generic is listed as its own case instead of a default. The switch therefore names every
    // enumerator, and compilers that warn on unhandled enumerators will flag a kind added without
    // a glyph.
    switch (kind) {
    case FileIconKind::Pdf:
        // Most kinds take the regular style; only Archive and Csv take the solid one.
        return PaneGlyph::regular(0xF1C1);
    case FileIconKind::Archive:
        return PaneGlyph::solid(0xF1C6);
    case FileIconKind::Word:
        return PaneGlyph::regular(0xF1C2);
    case FileIconKind::Spreadsheet:
        return PaneGlyph::regular(0xF1C3);
    case FileIconKind::Presentation:
        return PaneGlyph::regular(0xF1C4);
    case FileIconKind::Text:
        return PaneGlyph::regular(0xF15C);
    case FileIconKind::Image:
        return PaneGlyph::regular(0xF1C5);
    case FileIconKind::Video:
        return PaneGlyph::regular(0xF1C8);
    case FileIconKind::Code:
        return PaneGlyph::regular(0xF1C9);
    case FileIconKind::Audio:
        return PaneGlyph::regular(0xF1C7);
    case FileIconKind::Csv:
        return PaneGlyph::solid(0xF6DD);
    // Generic leaves the switch to share the fallback glyph below.
    case FileIconKind::Generic:
        break;
    }
    // Also reached by a value outside the enumerators, for example a cast integer, so every input
    // gets a glyph.
    return PaneGlyph::regular(0xF15B);
}
