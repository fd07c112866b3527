/*
 * Converts a PDO mapping entry between its packed 32-bit value and separate index, sub-index and
 * size fields, and writes it as XML. The fields are the only stored form: getValue builds the
 * packed value anew at each call, so changes made through the single setters show up in it at
 * once.
 */
#include "update/CCANopenPdoMapping.h"

#include "framework/FrameworkMemory.h"

CCANopenPdoMapping* CCANopenPdoMapping_Create(std::uint32_t value) {
    auto* me = static_cast<CCANopenPdoMapping*>(frameworkAlloc(sizeof(CCANopenPdoMapping)));
    if (me != nullptr)
        CCANopenPdoMapping_Init(me, value);
    return me;
}

// Setting the packed value covers all three fields, so nothing of the raw memory remains.
void CCANopenPdoMapping_Init(CCANopenPdoMapping* me, std::uint32_t value) { CCANopenPdoMapping_setValue(me, value); }

void CCANopenPdoMapping_Destroy(CCANopenPdoMapping* me) { frameworkFree(me); }

// Index 0x6041, sub-index 0 and 16 bits give 0x60410010.
std::uint32_t CCANopenPdoMapping_getValue(const CCANopenPdoMapping* me) {
    // The index is widened before the shift; as a promoted int, an index of 0x8000 or more would
    // be shifted into the sign bit.
    return (static_cast<std::uint32_t>(me->objectIndex) << 16) | (static_cast<std::uint32_t>(me->objectSubIndex) << 8) |
           me->sizeInBits;
}

// The casts keep just the low bits of each shifted value: 0x60640020 splits into index 0x6064,
// sub-index 0x00 and size 0x20, which is 32 bits. Exact inverse of getValue.
void CCANopenPdoMapping_setValue(CCANopenPdoMapping* me, std::uint32_t value) {
    me->objectIndex = static_cast<std::uint16_t>(value >> 16);
    me->objectSubIndex = static_cast<std::uint8_t>(value >> 8);
    me->sizeInBits = static_cast<std::uint8_t>(value);
}

std::uint16_t CCANopenPdoMapping_getObjectIndex(const CCANopenPdoMapping* me) { return me->objectIndex; }
void CCANopenPdoMapping_setObjectIndex(CCANopenPdoMapping* me, std::uint16_t objectIndex) { me->objectIndex = objectIndex; }
std::uint8_t CCANopenPdoMapping_getObjectSubIndex(const CCANopenPdoMapping* me) { return me->objectSubIndex; }
void CCANopenPdoMapping_setObjectSubIndex(CCANopenPdoMapping* me, std::uint8_t objectSubIndex) {
    me->objectSubIndex = objectSubIndex;
}
std::uint8_t CCANopenPdoMapping_getSizeInBits(const CCANopenPdoMapping* me) { return me->sizeInBits; }
void CCANopenPdoMapping_setSizeInBits(CCANopenPdoMapping* me, std::uint8_t sizeInBits) { me->sizeInBits = sizeInBits; }

// The caller passes subIndex because an entry does not know its position in the PDO. Index and
// sub-indexes are written in hexadecimal, the size in decimal.
int CCANopenPdoMapping_writeXml(const CCANopenPdoMapping* me, std::FILE* file, std::uint8_t subIndex) {
    const int n = std::fprintf(file,
                               "\t\t\t<mapping subIndex=\"0x%X\"\n"
                               "\t\t\t         objectIndex=\"0x%X\"\n"
                               "\t\t\t         objectSubIndex=\"0x%X\"\n"
                               "\t\t\t         objectSizeInBits=\"%u\" />\n",
                               static_cast<unsigned>(subIndex), static_cast<unsigned>(me->objectIndex),
                               static_cast<unsigned>(me->objectSubIndex), static_cast<unsigned>(me->sizeInBits));
    return n < 0 ? -1 : 0;
}
