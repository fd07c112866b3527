#ifndef C_BINARY_UPDATER_H
#define C_BINARY_UPDATER_H

// Downloads a binary file into one sub-component of a CAN slave of line 1
// over SDO in blocks of blockSize bytes (1..112; the last block shorter),
// with the same steps as the Intel-HEX updater (CIntelHexUpdater.h) and
// these differences: prepare refuses a block size outside 1..112 and an
// empty or unreadable file before it touches the slave (61113 for the
// file, then 61107), repeats the stop command until the slave takes it (at
// most 40 times) and writes the new version to 0x5F62 after the erase; a
// file that ends before its size fails the transfer (61113, 61108).

#include <cstdint>

struct CBinaryFileReader;
struct CCANopenNetworkManager;
struct CErrorHandler;
struct CSdoClient;
struct CUpdateProgress;

struct CBinaryUpdater {
    std::uint16_t blockSize;          // bytes per program-data write
    char* fileName;                   // owned, at most 100 characters
    std::uint32_t newSoftwareVersion;
    std::uint8_t nodeId;
    std::uint32_t savedSdoTimeout;    // not used: every transfer carries its own time-out
    std::uint8_t componentNumber;
    std::uint8_t subIndex;
    std::uint32_t timeoutForErase;
    std::uint32_t timeoutForTransfer;
    CErrorHandler* itsCErrorHandler;
    CBinaryFileReader* itsCBinaryFileReader;  // owned, from register to finish
    CSdoClient* itsCSdoClient;
    CCANopenNetworkManager* itsCCANopenNetworkManager;
    CUpdateProgress* itsCUpdateProgress;
};

CBinaryUpdater* CBinaryUpdater_Create(void);
void CBinaryUpdater_Init(CBinaryUpdater* me);
void CBinaryUpdater_Cleanup(CBinaryUpdater* me);
void CBinaryUpdater_Destroy(CBinaryUpdater* me);

void CBinaryUpdater_setNode(CBinaryUpdater* me, std::uint8_t nodeId, std::uint8_t subIndex,
                            std::uint32_t timeoutForErase, std::uint32_t timeoutForTransfer);
void CBinaryUpdater_setBlockSize(CBinaryUpdater* me, std::uint16_t blockSize);
void CBinaryUpdater_setFileName(CBinaryUpdater* me, const char* name);
void CBinaryUpdater_setComponentNumber(CBinaryUpdater* me, std::uint8_t number);
void CBinaryUpdater_setNewSoftwareVersion(CBinaryUpdater* me, std::uint32_t version);
void CBinaryUpdater_setItsCUpdateProgress(CBinaryUpdater* me, CUpdateProgress* progress);
void CBinaryUpdater_setItsCCANopenNetworkManager(CBinaryUpdater* me, CCANopenNetworkManager* manager);
void CBinaryUpdater_setItsCErrorHandler(CBinaryUpdater* me, CErrorHandler* handler);
std::uint8_t CBinaryUpdater_getComponentNumber(const CBinaryUpdater* me);

void CBinaryUpdater_register(CBinaryUpdater* me);
int CBinaryUpdater_prepare(CBinaryUpdater* me);
int CBinaryUpdater_transfer(CBinaryUpdater* me);
int CBinaryUpdater_finish(CBinaryUpdater* me);

#endif
