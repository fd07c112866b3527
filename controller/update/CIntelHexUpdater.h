#ifndef C_INTEL_HEX_UPDATER_H
#define C_INTEL_HEX_UPDATER_H

// Downloads an Intel-HEX file into one sub-component of a CAN slave of
// line 1 over SDO, one record per write of program data 0x1F50, with the
// program control 0x1F51 and the boot-loader status in 0x5F60 of the
// sub-component. The update run calls register, then prepare, transfer and
// finish, stopping at the first that fails (1); all run in the updater's task.
//
// prepare checks every record of the file first (a colon, hex digits, the
// byte count, the type and the checksum; blank lines are passed over), so
// that a bad file never stops or erases the slave: 61113 then 61107. It
// then stops the program (0 to 0x1F51), waits for the boot loader (20
// status reads; none: 61106, parameter 38 0) and erases (3): failure 61107.
// transfer sends the records (a line that cannot be read or is no record:
// 61113; any failure 61108) and reports each line's bytes, line end
// included, as progress type 4. finish starts the program (2), reports one
// component done (type 2) and waits for the program (none: 61109,
// parameter 38 stays 1). Errors are of class information with the
// component number as source.

#include <cstdint>

struct CCANopenNetworkManager;
struct CErrorHandler;
struct CIntelHexFileReader;
struct CSdoClient;
struct CUpdateProgress;

struct CIntelHexUpdater {
    char* fileName;                   // owned, at most 100 characters
    std::uint32_t newSoftwareVersion;
    std::uint8_t nodeId;
    std::uint32_t savedSdoTimeout;    // not used: every transfer carries its own time-out
    std::uint8_t componentNumber;
    std::uint8_t subIndex;
    std::uint32_t timeoutForErase;    // ms, the erase command (0: the client's own)
    std::uint32_t timeoutForTransfer; // ms, program data and the start command (0: the client's own)
    CErrorHandler* itsCErrorHandler;
    CIntelHexFileReader* itsCIntelHexFileReader;  // owned, from register to finish
    CSdoClient* itsCSdoClient;        // from prepare; not owned
    CCANopenNetworkManager* itsCCANopenNetworkManager;
    CUpdateProgress* itsCUpdateProgress;  // not owned
};

// A new updater with the line-1 network manager and the error handler; null
// when out of memory.
CIntelHexUpdater* CIntelHexUpdater_Create(void);
void CIntelHexUpdater_Init(CIntelHexUpdater* me);
void CIntelHexUpdater_Cleanup(CIntelHexUpdater* me);
// Frees the updater with its file name and reader (closing the file). Null does nothing.
void CIntelHexUpdater_Destroy(CIntelHexUpdater* me);

void CIntelHexUpdater_setNode(CIntelHexUpdater* me, std::uint8_t nodeId, std::uint8_t subIndex,
                              std::uint32_t timeoutForErase, std::uint32_t timeoutForTransfer);
// Keeps a copy of at most 100 characters; null leaves the name unchanged.
void CIntelHexUpdater_setFileName(CIntelHexUpdater* me, const char* name);
void CIntelHexUpdater_setComponentNumber(CIntelHexUpdater* me, std::uint8_t number);
void CIntelHexUpdater_setNewSoftwareVersion(CIntelHexUpdater* me, std::uint32_t version);
void CIntelHexUpdater_setItsCUpdateProgress(CIntelHexUpdater* me, CUpdateProgress* progress);
void CIntelHexUpdater_setItsCCANopenNetworkManager(CIntelHexUpdater* me, CCANopenNetworkManager* manager);
void CIntelHexUpdater_setItsCErrorHandler(CIntelHexUpdater* me, CErrorHandler* handler);
std::uint8_t CIntelHexUpdater_getComponentNumber(const CIntelHexUpdater* me);

// Opens the file and adds its size to the tracker's total.
void CIntelHexUpdater_register(CIntelHexUpdater* me);
// 0 done, 1 failed (see above).
int CIntelHexUpdater_prepare(CIntelHexUpdater* me);
int CIntelHexUpdater_transfer(CIntelHexUpdater* me);
int CIntelHexUpdater_finish(CIntelHexUpdater* me);

#endif
