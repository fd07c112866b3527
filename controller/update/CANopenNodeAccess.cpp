#include "update/CANopenNodeAccess.h"

#include "base/ByteOrder.h"
#include "update/CCANopenPdo.h"
#include "update/CSdoClient.h"

namespace {
constexpr std::uint8_t kCANopenNodeAccessNoBlock = 0;

template <std::size_t N>
int readBytes(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint32_t type, std::uint8_t (&bytes)[N]) {
    std::uint8_t size = N;
    return CSdoClient_read(client, index, subIndex, type, kCANopenNodeAccessNoBlock, &size, bytes, N);
}
}  // namespace

int CANopenNode_readU8(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint8_t* value) {
    std::uint8_t bytes[1] = {};
    const int result = readBytes(client, index, subIndex, kCANopenTypeUnsigned8, bytes);
    if (result == 0)
        *value = bytes[0];
    return result;
}

int CANopenNode_readU16(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint16_t* value) {
    std::uint8_t bytes[2] = {};
    const int result = readBytes(client, index, subIndex, kCANopenTypeUnsigned16, bytes);
    if (result == 0)
        *value = getBe16(bytes);
    return result;
}

int CANopenNode_readU32(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint32_t* value) {
    std::uint8_t bytes[4] = {};
    const int result = readBytes(client, index, subIndex, kCANopenTypeUnsigned32, bytes);
    if (result == 0)
        *value = getBe32(bytes);
    return result;
}

int CANopenNode_writeU8(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint8_t value) {
    return CSdoClient_write(client, index, subIndex, kCANopenTypeUnsigned8, kCANopenNodeAccessNoBlock, 1, &value);
}

int CANopenNode_writeU16(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint16_t value) {
    std::uint8_t bytes[2];
    putBe16(bytes, value);
    return CSdoClient_write(client, index, subIndex, kCANopenTypeUnsigned16, kCANopenNodeAccessNoBlock, 2, bytes);
}

int CANopenNode_writeU32(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint32_t value) {
    std::uint8_t bytes[4];
    putBe32(bytes, value);
    return CSdoClient_write(client, index, subIndex, kCANopenTypeUnsigned32, kCANopenNodeAccessNoBlock, 4, bytes);
}

int CANopenNode_configurePdo(CSdoClient* client, const CCANopenPdo* pdo, int receive, int withMapping) {
    const std::uint16_t n = CCANopenPdo_getNumber(pdo);
    const std::uint16_t comm = (receive ? kCANopenRxPdoCommBase : kCANopenTxPdoCommBase) + n - 1;
    const std::uint16_t map = (receive ? kCANopenRxPdoMapBase : kCANopenTxPdoMapBase) + n - 1;
    if (CANopenNode_writeU32(client, comm, 1, kCANopenPdoInvalid) != 0)
        return -1;
    if (withMapping) {
        const std::uint8_t count = CCANopenPdo_getMappingCount(pdo);
        if (CANopenNode_writeU8(client, map, 0, 0) != 0)
            return -1;
        for (std::uint8_t i = 1; i <= count; ++i)
            if (CANopenNode_writeU32(client, map, i, CCANopenPdo_getMapping(pdo, i)) != 0)
                return -1;
        if (CANopenNode_writeU8(client, map, 0, count) != 0)
            return -1;
    }
    if (!receive && CCANopenPdo_getHighestSubIndex(pdo) == kCANopenPdoEventTimerSubIndex &&
        CANopenNode_writeU16(client, comm, 5, CCANopenPdo_getEventTimer(pdo)) != 0)
        return -1;
    if (CANopenNode_writeU8(client, comm, 2, CCANopenPdo_getTransmissionType(pdo)) != 0)
        return -1;
    if (CANopenNode_writeU32(client, comm, 1, CCANopenPdo_getCobId(pdo)) != 0)
        return -1;
    return 0;
}

void CANopenNode_destroyPdos(std::vector<CCANopenPdo*>& list) {
    for (CCANopenPdo* pdo : list)
        CCANopenPdo_Destroy(pdo);
    list.clear();
}

int CANopenNode_removePdo(std::vector<CCANopenPdo*>& list, CCANopenPdo* pdo) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == pdo) {
            list.erase(it);
            return 0;
        }
    }
    return -1;
}

CCANopenPdo* CANopenNode_pdoAt(const std::vector<CCANopenPdo*>& list, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)] : nullptr;
}
