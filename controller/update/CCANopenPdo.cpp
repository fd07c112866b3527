/*
 * Keeps one PDO's communication parameters and its mapping entries in memory and writes them out
 * as XML. The eight mapping slots hold owned pointers, null where a sub-index has no entry;
 * setMapping fills them through CCANopenPdoMapping and deleteMappings empties them. Validity has
 * no field of its own: it is the top bit of cobId, so setCobId and setValid act on the same state.
 * Nothing here talks to a node or takes a lock.
 */
#include "update/CCANopenPdo.h"

#include "framework/FrameworkMemory.h"

namespace {
// Sub-index 0 must be refused as well as 9 and above, because callers index the array with
// subIndex - 1.
bool inMappingRange(std::uint8_t subIndex) { return subIndex >= 1 && subIndex <= kCANopenPdoMappings; }
}  // namespace

// The block comes back as raw memory and no constructor runs, so a field added to the struct needs
// its initial value in Init.
CCANopenPdo* CCANopenPdo_Create(std::uint16_t number) {
    auto* me = static_cast<CCANopenPdo*>(frameworkAlloc(sizeof(CCANopenPdo)));
    if (me != nullptr)
        CCANopenPdo_Init(me, number);
    return me;
}

// Meant for fresh memory: the slots are set to null without freeing what they held, so a PDO with
// entries needs Cleanup first. The PDO starts as not valid until setCobId or setValid clears the
// top bit.
void CCANopenPdo_Init(CCANopenPdo* me, std::uint16_t number) {
    me->cobId = kCANopenPdoInvalid;
    me->eventTimer = 0;
    me->highestSubIndex = kCANopenPdoDefaultHighestSubIndex;
    me->number = number;
    me->transmissionType = kCANopenPdoDefaultType;
    for (auto& mapping : me->mappings)
        mapping = nullptr;
}

void CCANopenPdo_Cleanup(CCANopenPdo* me) { CCANopenPdo_deleteMappings(me); }

void CCANopenPdo_Destroy(CCANopenPdo* me) {
    if (me == nullptr)
        return;
    // The entries go first, as the only pointers to them lie in the block freed next.
    CCANopenPdo_Cleanup(me);
    frameworkFree(me);
}

std::uint16_t CCANopenPdo_getNumber(const CCANopenPdo* me) { return me->number; }
std::uint32_t CCANopenPdo_getCobId(const CCANopenPdo* me) { return me->cobId; }
// Replaces the whole value including the top bit, so it can also change what isValid answers.
void CCANopenPdo_setCobId(CCANopenPdo* me, std::uint32_t cobId) { me->cobId = cobId; }
std::uint8_t CCANopenPdo_getTransmissionType(const CCANopenPdo* me) { return me->transmissionType; }
void CCANopenPdo_setTransmissionType(CCANopenPdo* me, std::uint8_t transmissionType) {
    me->transmissionType = transmissionType;
}
std::uint16_t CCANopenPdo_getEventTimer(const CCANopenPdo* me) { return me->eventTimer; }
// Does not touch highestSubIndex; writeXml prints the timer only when that field is 5, so a caller
// sets both.
void CCANopenPdo_setEventTimer(CCANopenPdo* me, std::uint16_t eventTimer) { me->eventTimer = eventTimer; }
std::uint8_t CCANopenPdo_getHighestSubIndex(const CCANopenPdo* me) { return me->highestSubIndex; }
void CCANopenPdo_setHighestSubIndex(CCANopenPdo* me, std::uint8_t highestSubIndex) {
    me->highestSubIndex = highestSubIndex;
}

void CCANopenPdo_setMapping(CCANopenPdo* me, std::uint8_t subIndex, std::uint32_t value) {
    if (!inMappingRange(subIndex))
        return;
    // A reference to the pointer, so that the creation below stores the new entry in the array
    // itself.
    CCANopenPdoMapping*& slot = me->mappings[subIndex - 1];
    if (slot != nullptr)
        CCANopenPdoMapping_setValue(slot, value);
    else
        slot = CCANopenPdoMapping_Create(value);
}

// An answer of 0 can mean no entry or an entry whose packed value is 0; getMappingEntry tells the
// two apart.
std::uint32_t CCANopenPdo_getMapping(const CCANopenPdo* me, std::uint8_t subIndex) {
    const CCANopenPdoMapping* mapping = CCANopenPdo_getMappingEntry(me, subIndex);
    return mapping == nullptr ? 0 : CCANopenPdoMapping_getValue(mapping);
}

const CCANopenPdoMapping* CCANopenPdo_getMappingEntry(const CCANopenPdo* me, std::uint8_t subIndex) {
    return inMappingRange(subIndex) ? me->mappings[subIndex - 1] : nullptr;
}

// Searches from the top down, so entries at 1 and 3 alone give 3, not 2. A caller walking 1 to the
// count must expect empty slots.
std::uint8_t CCANopenPdo_getMappingCount(const CCANopenPdo* me) {
    for (std::uint8_t i = kCANopenPdoMappings; i >= 1; --i)
        if (me->mappings[i - 1] != nullptr)
            return i;
    return 0;
}

void CCANopenPdo_deleteMappings(CCANopenPdo* me) {
    for (auto& mapping : me->mappings) {
        CCANopenPdoMapping_Destroy(mapping);
        // Without the reset, a second delete or a later setMapping would use a freed entry.
        mapping = nullptr;
    }
}

int CCANopenPdo_isValid(const CCANopenPdo* me) { return (me->cobId & kCANopenPdoInvalid) == 0 ? 1 : 0; }

// Only the top bit changes and the identifier survives: 0x80000185 made valid becomes 0x185, and
// the answer is 0 for the earlier state.
int CCANopenPdo_setValid(CCANopenPdo* me, int valid) {
    const int previous = CCANopenPdo_isValid(me);
    if (valid)
        me->cobId &= ~kCANopenPdoInvalid;
    else
        me->cobId |= kCANopenPdoInvalid;
    return previous;
}

// The object index is derived from the number: receive PDO 1 gives 0x13FF + 1 = 0x1400, and
// transmit PDO 512 gives 0x17FF + 512 = 0x19FF. A failure part way leaves the text already written
// in the file.
int CCANopenPdo_writeXml(const CCANopenPdo* me, std::FILE* file, int receive) {
    int n;
    if (receive) {
        n = std::fprintf(file,
                         "\t\t<receivePDO objectIndex=\"0x%X\"\n"
                         "\t\t            cobIdentifier=\"0x%03lX\"\n"
                         "\t\t            transmissionType=\"%u\">\n",
                         static_cast<unsigned>(0x13FF + me->number), static_cast<unsigned long>(me->cobId),
                         static_cast<unsigned>(me->transmissionType));
    } else if (me->highestSubIndex == kCANopenPdoEventTimerSubIndex) {
        n = std::fprintf(file,
                         "\t\t<transmitPDO objectIndex=\"0x%X\"\n"
                         "\t\t             cobIdentifier=\"0x%03lX\"\n"
                         "\t\t             transmissionType=\"%u\"\n"
                         "\t\t             eventTimer=\"%u\">\n",
                         static_cast<unsigned>(0x17FF + me->number), static_cast<unsigned long>(me->cobId),
                         static_cast<unsigned>(me->transmissionType), static_cast<unsigned>(me->eventTimer));
    } else {
        n = std::fprintf(file,
                         "\t\t<transmitPDO objectIndex=\"0x%X\"\n"
                         "\t\t             cobIdentifier=\"0x%03lX\"\n"
                         "\t\t             transmissionType=\"%u\">\n",
                         static_cast<unsigned>(0x17FF + me->number), static_cast<unsigned long>(me->cobId),
                         static_cast<unsigned>(me->transmissionType));
    }
    if (n < 0)
        return -1;
    // Empty slots are skipped, but each entry is written with its own sub-index, so gaps survive
    // in the list.
    for (std::uint8_t i = 1; i <= kCANopenPdoMappings; ++i)
        if (me->mappings[i - 1] != nullptr && CCANopenPdoMapping_writeXml(me->mappings[i - 1], file, i) != 0)
            return -1;
    return std::fprintf(file, receive ? "\t\t</receivePDO>\n" : "\t\t</transmitPDO>\n") < 0 ? -1 : 0;
}
