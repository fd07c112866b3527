#ifndef C_UPDATE_DEFINITION_ENTRY_H
#define C_UPDATE_DEFINITION_ENTRY_H

// One Component element of an update definition (UpdateFileDefinition.xml):
// which component the image is for and how it is downloaded. A plain record.

#include <cstdint>

struct CUpdateDefinitionEntry {
    std::uint16_t presenceMask;              // UpdateComponentAttributeBit of each attribute read (UpdateDefs.h)
    std::uint16_t blockSize;                 // bytes per program-data write of a binary image
    std::uint32_t deviceTypeZQ;              // device type of the component the image is for
    std::uint8_t downloadFormat;             // UpdateDownloadFormat (UpdateDefs.h), 0 for an unknown text
    char* fileName;                          // owned, at most 100 characters; null when none (or refused)
    std::uint8_t forceUpdate;                // 1: install also over the same version
    std::uint32_t newSoftwareVersion;        // version of the image
    std::uint32_t productCode;               // product code of the component
    std::uint32_t requestedHardwareVersion;  // hardware version the component must have
    std::uint16_t timeoutForErase;           // SDO time-out of the erase command, ms
    std::uint16_t timeoutForTransfer;        // SDO time-out of program data and the start command, ms
};

// A zero-filled entry whose presenceMask holds kUpdateEntryMaskPreset; null
// when out of memory.
CUpdateDefinitionEntry* CUpdateDefinitionEntry_Create(void);
// Frees the entry with its file name. Null does nothing.
void CUpdateDefinitionEntry_Destroy(CUpdateDefinitionEntry* me);
// Replaces the file name with a copy of at most its first 100 characters
// (null: none). 0 done, 1 out of memory (the entry then has none).
int CUpdateDefinitionEntry_setFileName(CUpdateDefinitionEntry* me, const char* name);

// Copies text into a new framework allocation of at most max characters and
// the terminating zero; null for null text or when out of memory.
char* updateCopyName(const char* text, std::size_t max);

#endif
