/*
 * Builds a random version 4 UUID from two 64-bit draws of the global generator.
 */
#include "model/Identity.h"

#include <QRandomGenerator>

#include <array>
#include <cstring>

namespace norvelin {

QUuid freshIdentity() {
    std::array<quint64, 2> words{QRandomGenerator::global()->generate64(), QRandomGenerator::global()->generate64()};
    std::array<char, 16> bytes;
    std::memcpy(bytes.data(), words.data(), bytes.size());
    // Forcing these bits makes the random bytes a well-formed version 4 UUID in the byte order
    // fromRfc4122 reads.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = char((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

} // namespace norvelin
