#ifndef C_IDENTITY_BLOCK_H
#define C_IDENTITY_BLOCK_H

// The board's identity record in the external EEPROM (hardware 9): the
// device type, product code, serial number and hardware version as the
// identity parameters 1, 2, 3 and 11 hold them (record layout in
// SystemStartupDefs.h). The EEPROM is opened and closed within each
// operation, under the EEPROM lock of the storage (one descriptor per chip).
// A corrupt chain (lengths running past the chip, a foreign magic, a short
// read) ends the walk: nothing is read or written past the chip.

#include <cstdint>

struct CAdapter;
struct CParameterManager;

struct CIdentityBlock {
    std::uint16_t version;                    // 1
    CAdapter* itsCAdapter;                    // filled at each use
    CParameterManager* itsCParameterManager;  // filled at each use
};

void CIdentityBlock_Init(CIdentityBlock* me);
void CIdentityBlock_Cleanup(CIdentityBlock* me);

// Walks the chain; the first identity record of the right format (CRC,
// type 1, version 1, length 16) decides: 0 its data equal parameters 1, 2,
// 3 and 11; 1 they differ, or no such record; 22 the EEPROM did not open.
int CIdentityBlock_check(CIdentityBlock* me);

// Writes the identity parameters into the chain: the first type-1
// version-1 record of 16 bytes gets the data and a new CRC in place; type-1
// records of another version or length on the way are invalidated (type
// 0); without such a record a new one is appended at the end of the chain.
// 0 written; 1 the EEPROM did not open, a write failed, or no room was left
// on the chip.
int CIdentityBlock_write(CIdentityBlock* me);

#endif
