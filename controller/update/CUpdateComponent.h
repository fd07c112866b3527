#ifndef C_UPDATE_COMPONENT_H
#define C_UPDATE_COMPONENT_H

// One update component: the controller itself (number 1) or one
// sub-component of a CAN slave, with what it has installed, what the
// update definition offers for it and whether the next run updates it. The
// publishing setters also write the value into the component's element
// (sub-index = component number) of parameters 31 to 38. A plain record.

#include <cstdint>

struct CParameterManager;

struct CUpdateComponent {
    std::uint32_t actualBuildNumber;      // parameter 36
    std::uint32_t actualSoftwareVersion;  // parameter 33
    std::uint16_t blockSize;              // from the matched entry
    std::uint32_t deviceTypeZQ;           // parameter 31
    std::uint8_t downloadFormat;          // from the matched entry (UpdateDownloadFormat)
    char* fileName;                       // owned, at most 100 characters, or null
    std::uint32_t hardwareVersion;        // parameter 37
    std::uint32_t newSoftwareVersion;     // parameter 34
    std::uint32_t productCode;            // parameter 32
    std::uint8_t shallComponentBeeUpdated;  // parameter 35
    std::uint32_t componentNumber;        // 1..199
    std::uint8_t nodeId;                  // 0 for the controller
    std::uint8_t subIndex;                // sub-index of the slave's objects; 0 for the controller
    std::uint16_t timeoutForErase;        // ms
    std::uint16_t timeoutForTransfer;     // ms
    CParameterManager* itsCParameterManager;  // not owned
};

// A zero-filled component numbered componentNumber (its low 8 bits) with
// the parameter manager singleton; null when out of memory.
CUpdateComponent* CUpdateComponent_Create(std::uint32_t componentNumber);
// Frees the component with its file name. Null does nothing.
void CUpdateComponent_Destroy(CUpdateComponent* me);

// Publishing setters (parameters 31..34, 36, 37 at level 7; 35 internally,
// so that no observer of 35 runs again).
void CUpdateComponent_setDeviceTypeZQ(CUpdateComponent* me, std::uint32_t value);
void CUpdateComponent_setProductCode(CUpdateComponent* me, std::uint32_t value);
void CUpdateComponent_setActSwVersion(CUpdateComponent* me, std::uint32_t value);
void CUpdateComponent_setNewSwVersion(CUpdateComponent* me, std::uint32_t value);
void CUpdateComponent_setActBuildNumber(CUpdateComponent* me, std::uint32_t value);
void CUpdateComponent_setHwVersion(CUpdateComponent* me, std::uint32_t value);
void CUpdateComponent_setUpdateIndication(CUpdateComponent* me, std::uint8_t value);

// Plain setters.
void CUpdateComponent_setBlockSize(CUpdateComponent* me, std::uint16_t value);
void CUpdateComponent_setDownloadFormat(CUpdateComponent* me, std::uint8_t value);
void CUpdateComponent_setNodeId(CUpdateComponent* me, std::uint8_t value);
void CUpdateComponent_setSubIndex(CUpdateComponent* me, std::uint8_t value);
void CUpdateComponent_setTimeoutForErase(CUpdateComponent* me, std::uint16_t value);
void CUpdateComponent_setTimeoutForTransfer(CUpdateComponent* me, std::uint16_t value);
// Replaces the file name by a copy of at most its first 100 characters (null: none).
void CUpdateComponent_setFileName(CUpdateComponent* me, const char* name);

#endif
