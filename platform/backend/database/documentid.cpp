#include "documentid.h"

#include <QRandomGenerator>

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

} // namespace qv::backend
