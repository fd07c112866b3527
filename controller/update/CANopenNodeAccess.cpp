/*
 * Carries out the work that master and slave node records share: typed SDO reads and writes,
 * checking a node's identity, writing its PDO setup and printing its XML element. The typed
 * accessors turn values into big-endian bytes and back, and the identity and PDO routines are
 * built on them. These multi-step routines stop at the first failure and do not undo earlier
 * steps. The record owns its PDOs and its SDO client, which is made when first asked for.
 */
#include "update/CANopenNodeAccess.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "update/CCANopenPdo.h"
#include "update/CSdoClient.h"

namespace {
constexpr std::uint8_t kCANopenNodeAccessNoBlock = 0;

// N comes from the array itself, so the size asked for and the buffer's length cannot disagree.
template <std::size_t N>
int readBytes(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint32_t type, std::uint8_t (&bytes)[N]) {
    std::uint8_t size = N;
    return CSdoClient_read(client, index, subIndex, type, kCANopenNodeAccessNoBlock, &size, bytes, N);
}
}  // namespace

// The caller's value is written only when the result is 0; on failure it keeps what it held. The
// wider reads do the same.
int CANopenNode_readU8(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint8_t* value) {
    std::uint8_t bytes[1] = {};
    const int result = readBytes(client, index, subIndex, kCANopenTypeUnsigned8, bytes);
    if (result == 0)
        *value = bytes[0];
    return result;
}

// The first byte is the high one: 0x12, 0x34 gives 0x1234.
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

// A single byte has no order, so it goes out without conversion.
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

// PDO numbers count from 1 while the objects start at the base: number 1 uses the base index
// itself, number 3 uses base + 2, for communication and mapping alike.
int CANopenNode_configurePdo(CSdoClient* client, const CCANopenPdo* pdo, int receive, int withMapping) {
    const std::uint16_t n = CCANopenPdo_getNumber(pdo);
    const std::uint16_t comm = (receive ? kCANopenRxPdoCommBase : kCANopenTxPdoCommBase) + n - 1;
    const std::uint16_t map = (receive ? kCANopenRxPdoMapBase : kCANopenTxPdoMapBase) + n - 1;
    // The PDO is switched off first, because CANopen allows its mapping to change only while it is
    // invalid.
    if (CANopenNode_writeU32(client, comm, 1, kCANopenPdoInvalid) != 0)
        return -1;
    if (withMapping) {
        const std::uint8_t count = CCANopenPdo_getMappingCount(pdo);
        // A count of 0 disables the mapping while its entries are replaced; the real count,
        // written after them, enables it again.
        if (CANopenNode_writeU8(client, map, 0, 0) != 0)
            return -1;
        for (std::uint8_t i = 1; i <= count; ++i)
            if (CANopenNode_writeU32(client, map, i, CCANopenPdo_getMapping(pdo, i)) != 0)
                return -1;
        if (CANopenNode_writeU8(client, map, 0, count) != 0)
            return -1;
    }
    // The timer is written only for a transmit PDO that has this sub-index, so a node without the
    // entry is not sent a write it would reject.
    if (!receive && CCANopenPdo_getHighestSubIndex(pdo) == kCANopenPdoEventTimerSubIndex &&
        CANopenNode_writeU16(client, comm, 5, CCANopenPdo_getEventTimer(pdo)) != 0)
        return -1;
    if (CANopenNode_writeU8(client, comm, 2, CCANopenPdo_getTransmissionType(pdo)) != 0)
        return -1;
    // Last, since the COB-ID replaces the invalid mark. If a step between the two fails, the PDO
    // stays switched off in the node instead of running half configured.
    if (CANopenNode_writeU32(client, comm, 1, CCANopenPdo_getCobId(pdo)) != 0)
        return -1;
    return 0;
}

void CANopenNode_destroyPdos(std::vector<CCANopenPdo*>& list) {
    for (CCANopenPdo* pdo : list)
        CCANopenPdo_Destroy(pdo);
    list.clear();
}

// Compares pointers, not contents, and takes out the first match without destroying it, so the
// caller must destroy it or add it to a list again.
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

// Frees what the record owns, not the record. The client pointer is cleared so that
// CANopenNode_sdoClient makes a new client instead of returning the destroyed one.
void CANopenNode_release(CCANopenNodeRecord* me) {
    CANopenNode_destroyPdos(me->receivePdos);
    CANopenNode_destroyPdos(me->transmitPdos);
    CSdoClient_Destroy(me->sdoClient);
    me->sdoClient = nullptr;
}

// The client is bound to the line and node id held at the first call. Set both before it, as
// changing them later does not replace an existing client. After a failed creation the next call
// tries again.
CSdoClient* CANopenNode_sdoClient(CCANopenNodeRecord* me) {
    if (me->sdoClient == nullptr)
        me->sdoClient = CSdoClient_Create(me->line, me->nodeId);
    return me->sdoClient;
}

// A value is dropped silently while the other type is set. To change from one to the other, first
// set the old one to 0.
void CANopenNode_setDeviceType(CCANopenNodeRecord* me, std::uint32_t value) {
    if (me->deviceTypeZQ == 0)
        me->deviceType = value;
}

void CANopenNode_setDeviceTypeZQ(CCANopenNodeRecord* me, std::uint32_t value) {
    if (me->deviceType == 0)
        me->deviceTypeZQ = value;
}

// Once a value has been taken over, later calls compare against it. A read value of 0 passes too
// but leaves the expectation open.
bool CANopenNode_expect(std::uint32_t* expected, std::uint32_t read) {
    if (*expected == 0) {
        *expected = read;
        return true;
    }
    return *expected == read;
}

// The array order matches sub-indexes 1 to 4. For i = 2, the revision number at sub-index 3, a
// failed read gives -50 and a different value -51. Values taken over before a failure stay in the
// record.
int CANopenNode_checkIdentityObject(CCANopenNodeRecord* me, CSdoClient* client) {
    std::uint32_t* identity[4] = {&me->vendorID, &me->productCode, &me->revisionNumber, &me->serialNumber};
    for (int i = 0; i < 4; ++i) {
        const int failed = -30 - 10 * i;
        std::uint32_t value = 0;
        if (CANopenNode_readU32(client, kCANopenObjIdentity, static_cast<std::uint8_t>(i + 1), &value) != 0)
            return failed;
        if (!CANopenNode_expect(identity[i], value))
            return failed - 1;
    }
    return 0;
}

int CANopenNode_configurePdos(CCANopenNodeRecord* me, CSdoClient* client, int withMapping) {
    for (const CCANopenPdo* pdo : me->receivePdos)
        if (CANopenNode_configurePdo(client, pdo, 1, withMapping) != 0)
            return -1;
    for (const CCANopenPdo* pdo : me->transmitPdos)
        if (CANopenNode_configurePdo(client, pdo, 0, withMapping) != 0)
            return -1;
    return 0;
}

// The 2 stands for the "<" before the name and the space after it: "slave" gives 5 + 2 = 7, the
// column of nodeId after the tab.
int CANopenNode_xmlIndent(const char* element) { return static_cast<int>(std::strlen(element)) + 2; }

// Leaves the tag open, without ">", so the caller must add its own attributes and close it before
// CANopenNode_writeXmlTail.
int CANopenNode_writeXmlHead(const CCANopenNodeRecord* me, std::FILE* file, const char* element) {
    if (std::fprintf(file, "\t<%s nodeId=\"%u\"\n", element, static_cast<unsigned>(me->nodeId)) < 0)
        return -1;
    // Masking the boot loader bit keeps a passing state out of the list: 0x80000005 is written as
    // 0x5. Values that are not given appear as 0x0.
    const struct {
        const char* name;
        std::uint32_t value;
    } identity[] = {
        {"deviceType", me->deviceType},
        {"deviceTypeZQ", me->deviceTypeZQ & ~kCANopenDeviceTypeZQBootLoader},
        {"vendorID", me->vendorID},
        {"productCode", me->productCode},
        {"revisionNumber", me->revisionNumber},
        {"serialNumber", me->serialNumber},
    };
    const int indent = CANopenNode_xmlIndent(element);
    // The "%*s" with an empty string prints indent spaces, which puts each name under nodeId.
    for (const auto& attribute : identity)
        if (std::fprintf(file, "\t%*s%s=\"0x%lX\"\n", indent, "", attribute.name,
                         static_cast<unsigned long>(attribute.value)) < 0)
            return -1;
    return 0;
}

// The last argument of CCANopenPdo_writeXml tells the direction, 1 for receive and 0 for transmit.
int CANopenNode_writeXmlTail(const CCANopenNodeRecord* me, std::FILE* file, const char* element) {
    for (const CCANopenPdo* pdo : me->receivePdos)
        if (CCANopenPdo_writeXml(pdo, file, 1) != 0)
            return -1;
    for (const CCANopenPdo* pdo : me->transmitPdos)
        if (CCANopenPdo_writeXml(pdo, file, 0) != 0)
            return -1;
    return std::fprintf(file, "\t</%s>\n", element) < 0 ? -1 : 0;
}
