#pragma once

#include "paneglyph.h"

#include <QString>

/// The kind of icon a document row shows for its file's extension.
enum class FileIconKind
{
    Pdf,
    Archive,
    Word,
    Spreadsheet,
    Presentation,
    Text,
    Image,
    Video,
    Code,
    Audio,
    Csv,
    Generic
};

/// The kind for a stored extension (without its dot). The comparison is exact and
/// case-sensitive, so "PDF" is generic; "-" (no extension) and every unknown extension are
/// generic too.
FileIconKind fileIconKind(const QString &extension);
/// The glyph that stands for a kind.
PaneGlyph fileIconGlyph(FileIconKind kind);
