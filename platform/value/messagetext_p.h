#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <cstring>

namespace qv {

// How the codec's readers check and decode texts, which are UTF-8 on the wire.

// Whole words at a time, the last one overlapping the one before: most keys and texts are
// short, and a byte loop over their tails showed.
Q_ALWAYS_INLINE bool isAscii(QByteArrayView bytes)
{
    const char *at = bytes.data();
    const qsizetype n = bytes.size();
    const auto word = [](const char *from) {
        quint64 w = 0;
        std::memcpy(&w, from, sizeof w);
        return w;
    };
    const auto half = [](const char *from) {
        quint32 w = 0;
        std::memcpy(&w, from, sizeof w);
        return w;
    };
    if (n >= 8) {
        quint64 high = word(at + n - 8);
        for (qsizetype i = 0; i + 8 <= n; i += 8)
            high |= word(at + i);
        return !(high & 0x8080808080808080u);
    }
    if (n >= 4)
        return !((half(at) | half(at + n - 4)) & 0x80808080u);
    quint8 high = 0;
    for (qsizetype i = 0; i < n; ++i)
        high |= quint8(at[i]);
    return !(high & 0x80);
}

inline QString decodeUtf8(QByteArrayView utf8, bool *ok)
{
    // Plain ASCII reads the same in Latin-1, whose conversion costs a fraction of a decoder's.
    if (isAscii(utf8)) {
        *ok = true;
        return QString::fromLatin1(utf8);
    }
    // A text may begin with U+FEFF, which is part of it here, not a byte-order mark to drop.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(utf8);
    *ok = !decoder.hasError();
    return text;
}

} // namespace qv
