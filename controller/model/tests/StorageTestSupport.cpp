/*
 * Runs the bytes from the given offset to the end through the CRC; an empty range gives the CRC of
 * no data.
 */
#include "StorageTestSupport.h"

#include "base/CCrc16.h"

std::uint16_t recordCrc(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::uint16_t crc = CCrc16_init();
    for (std::size_t at = from; at < bytes.size(); ++at) {
        crc = CCrc16_update(crc, bytes[at]);
    }
    return CCrc16_finalize(crc);
}
