#include "documentid.h"

#include <QRandomGenerator>
#include <algorithm>

namespace qv::backend {

QString DocumentId::generate()
{
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr quint32 alphabetSize = sizeof(alphabet) - 1;
    // The largest multiple of the alphabet size below 256: bytes above it are drawn again so
    // that every character is equally likely.
    constexpr quint32 unbiasedBound = 256 - 256 % alphabetSize;

    QString id;
    id.reserve(length);
    QRandomGenerator *random = QRandomGenerator::system();
    while (id.size() < length) {
        const quint32 byte = random->generate() & 0xffu;
        if (byte < unbiasedBound)
            id.append(QLatin1Char(alphabet[byte % alphabetSize]));
    }
    return id;
}

bool DocumentId::lessThan(QStringView a, QStringView b)
{
    // UTF-16 order differs from code point order only where surrogates meet units of
    // U+E000..U+FFFF; shifting both ranges puts the surrogates (code points past U+FFFF) last.
    const auto rank = [](char16_t unit) -> char16_t {
        if (unit < 0xd800)
            return unit;
        return unit >= 0xe000 ? char16_t(unit - 0x800) : char16_t(unit + 0x2000);
    };
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return rank(x) < rank(y);
    }
    return a.size() < b.size();
}

} // namespace qv::backend
