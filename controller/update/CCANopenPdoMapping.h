#ifndef C_CANOPEN_PDO_MAPPING_H
#define C_CANOPEN_PDO_MAPPING_H

// One mapping entry of a PDO: the mapped object and its size. Its packed
// value is the CANopen mapping entry objectIndex x 65536 + objectSubIndex x
// 256 + sizeInBits.

#include <cstdint>
#include <cstdio>

struct CCANopenPdoMapping {
    std::uint16_t objectIndex;
    std::uint8_t sizeInBits;
    std::uint8_t objectSubIndex;
};

// A new entry from a packed value; null when out of memory.
CCANopenPdoMapping* CCANopenPdoMapping_Create(std::uint32_t value);
void CCANopenPdoMapping_Init(CCANopenPdoMapping* me, std::uint32_t value);
// Frees. Null does nothing.
void CCANopenPdoMapping_Destroy(CCANopenPdoMapping* me);

std::uint32_t CCANopenPdoMapping_getValue(const CCANopenPdoMapping* me);
// Overwrites the three fields from a packed value.
void CCANopenPdoMapping_setValue(CCANopenPdoMapping* me, std::uint32_t value);
std::uint16_t CCANopenPdoMapping_getObjectIndex(const CCANopenPdoMapping* me);
void CCANopenPdoMapping_setObjectIndex(CCANopenPdoMapping* me, std::uint16_t objectIndex);
std::uint8_t CCANopenPdoMapping_getObjectSubIndex(const CCANopenPdoMapping* me);
void CCANopenPdoMapping_setObjectSubIndex(CCANopenPdoMapping* me, std::uint8_t objectSubIndex);
std::uint8_t CCANopenPdoMapping_getSizeInBits(const CCANopenPdoMapping* me);
void CCANopenPdoMapping_setSizeInBits(CCANopenPdoMapping* me, std::uint8_t sizeInBits);

// Writes the entry's "mapping" element of the slave assignment list at
// subIndex. 0 written, -1 when the file refused it.
int CCANopenPdoMapping_writeXml(const CCANopenPdoMapping* me, std::FILE* file, std::uint8_t subIndex);

#endif
