#ifndef C_SERVICE_INTERFACE_H
#define C_SERVICE_INTERFACE_H

// The interface object at the end of one service-protocol chain (serial
// service interface, serial customer interface, one TCP connection). It
// serves the application layer's IServiceInterface table: the status byte,
// parameter reads and writes at the interface's access level, control
// access, the data-transfer service (histories, files, the application
// archive) and the active-error lists.
//
// How a link layer's builder uses it (the whole public API it needs):
//
//     InterfaceId id = CInterfaceManager_registerInterface(mgr, "EthernetServiceInterface0", 0);
//     CServiceInterface* si = CServiceInterface_Create(EthernetIFC, "EthernetIfc0", id, nullptr);
//     CServiceApplicationLayer* app = CServiceApplicationLayer_Create(EthernetIFC);
//     CServiceInterface_connect(si, app);          // app serves its requests through si
//     CServiceApplicationLayer_setLinkLayer(app, link);
//     CServiceInterface_startBehavior(si);
//     CServiceApplicationLayer_startBehavior(app);
//     ... when the connection closes:
//     CServiceInterface_terminate(si);             // ends an open transfer; the framework frees si
//
// A serial interface lives as long as its handler, which terminates it once
// its application layer is gone; one that is ended directly (tests) uses
// CServiceInterface_Destroy, which
// also ends its transfer. Terminate/Destroy must come after the application
// layer that calls the interface has been ended.
//
// Transfer files live in a private folder under the board root
// (kServiceTransferFolder, mode 0700); each file is created exclusively,
// without following links, with mode 0600. A complete "Bin.Application"
// upload is copied to the object's path under the board root on a worker
// thread (never on the framework's main task); the software updater hears
// serviceTransferStarted before and serviceTransferFinished only after a
// copy that succeeded.
//
// Threads: the IServiceInterface operations run in the thread of the request
// (one request at a time per interface) and in the application layer's
// supervision thread (connectionTimeout); the transfer lock serialises them.
// The statechart runs on the given task (null: the framework's main task).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/Framework.h"
#include "framework/FrameworkList.h"
#include "interfaces/IServiceInterface.h"
#include "interfaces/InterfaceDefs.h"

struct CServiceApplicationLayer;
struct CParameterManager;
struct CErrorHandler;
struct CLoggingManager;
struct CAccessCodeCalculator;
struct CInterfaceManager;
struct CGenericSoftwareUpdater;
struct DataTransferObject;

// Board path of the private folder of the transfer files.
constexpr const char kServiceTransferFolder[] = "/tmp/ServiceTransfer";
// Largest size a client may announce for a write (10 MiB).
constexpr std::uint32_t kServiceMaxWriteSize = 10485760u;
// Lowest access level of an upload of a "Bin." object (besides control access).
constexpr int kServiceBinaryWriteLevel = 4;
// Error-reset command parameter and the value that resets.
constexpr std::uint16_t kParamErrorReset = 77;
constexpr std::uint32_t kErrorResetValue = 170;

// What an open transfer moves.
enum TransferKind : std::int32_t {
    TRANSFER_NONE = 0,
    TRANSFER_EVENT_HISTORY = 1,
    TRANSFER_ERROR_HISTORY = 2,
    TRANSFER_PARAMETER_HISTORY = 3,
    TRANSFER_CYCLIC_LOG = 4,
    TRANSFER_FILE_READ = 6,
    TRANSFER_ARCHIVE_WRITE = 7
};

// Leaf states of the statechart.
enum CServiceInterfaceState : std::int32_t {
    CServiceInterface_noState = 0,
    CServiceInterface_Idle = 2,
    CServiceInterface_InstallingArchive = 3
};

struct CServiceInterface {
    IServiceInterface iface;        // handed to the application layer; first member
    RiCReactive reactive;           // statechart
    InterfaceId interfaceId;
    // selection (points into the data-transfer object table)
    const char* selectedName;
    const char* selectedPath;
    std::int32_t selectedType;
    std::int32_t selectedDirection;
    // open transfer
    std::int32_t transferKind;      // TransferKind
    std::size_t listPosition;       // items of the read-out list delivered so far
    std::size_t savedListPosition;
    std::uint8_t recordSent;
    std::uint8_t savedRecordSent;
    std::uint32_t offset;
    std::uint32_t savedOffset;
    std::uint8_t openHandle;        // 0, 11 read, 129 write
    std::int32_t transferType;
    std::uint32_t totalSize;
    // active-error list (service 4)
    std::size_t errorListPosition;  // items of the error list delivered so far
    std::size_t savedErrorListPosition;
    std::uint8_t errorListHandle;
    std::int32_t errorListType;
    RiCList* errorList;             // snapshot items, owned
    std::vector<void*>* errorItems; // the same items in list order
    std::mutex* transferLock;
    std::string* name;              // "ServiceIFC", "EthernetIfc0", ...
    RiCList* readOutList;           // history items of a read transfer, owned
    std::vector<void*>* readOutItems; // the same items in list order
    std::string* writeFileName;     // full host paths in the private folder
    std::string* readFileName;
    int readFd;                     // the read copy while a file read is open, else -1
    int writeFd;                    // the write file while a write is open, else -1
    std::int32_t interfaceType;     // InterfaceType
    std::atomic<std::uint8_t> archivePending;
    std::thread* copyThread;        // archive copy, joined by the statechart or at cleanup
    std::atomic<int> lastCopyResult; // 0 copied, else errno of the failure (-1 none yet)
    // relations
    CParameterManager* itsCParameterManager;
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CAccessCodeCalculator* itsCAccessCodeCalculator;
    CInterfaceManager* itsCInterfaceManager;
    CGenericSoftwareUpdater* itsCGenericSoftwareUpdater;
    // statechart state
    std::int32_t rootState;         // 1 while active
    std::int32_t activeState;
    std::atomic<std::int32_t> leafState;  // CServiceInterfaceState; IS_IN queries read it from any thread
};

// --- life -------------------------------------------------------------------
// A new interface object for the interface type (InterfaceType), its name
// (at most 32 characters, used in messages and the transfer file names) and
// the id the interface manager gave it; task null: the main task. Null when
// memory is short, the name is missing or too long, or the private transfer
// folder cannot be had.
CServiceInterface* CServiceInterface_Create(std::int32_t interfaceType, const char* name,
                                            InterfaceId interfaceId, RiCTask* task);
int CServiceInterface_Init(CServiceInterface* me, std::int32_t interfaceType, const char* name,
                           InterfaceId interfaceId, RiCTask* task);
// Ends an open transfer and the error list (removing transfer files), waits
// for an archive copy in progress, frees the names.
void CServiceInterface_Cleanup(CServiceInterface* me);
// Cleanup, then frees it; null is ignored.
void CServiceInterface_Destroy(CServiceInterface* me);
// Takes the initial transition; 1 when started.
int CServiceInterface_startBehavior(CServiceInterface* me);
// Queues evServiceInterfaceTerminate: the statechart ends, the framework
// destroys the object (its cleanup ends any open transfer).
void CServiceInterface_terminate(CServiceInterface* me);

// The table record the application layer calls through.
IServiceInterface* CServiceInterface_getIServiceInterface(CServiceInterface* me);
// Hands the object to the application layer as its service interface.
void CServiceInterface_connect(CServiceInterface* me, CServiceApplicationLayer* applicationLayer);

// --- relations (fetched from the package getters at Init) ------------------
CParameterManager* CServiceInterface_getItsCParameterManager(const CServiceInterface* me);
void CServiceInterface_setItsCParameterManager(CServiceInterface* me, CParameterManager* p);
CErrorHandler* CServiceInterface_getItsCErrorHandler(const CServiceInterface* me);
void CServiceInterface_setItsCErrorHandler(CServiceInterface* me, CErrorHandler* p);
CLoggingManager* CServiceInterface_getItsCLoggingManager(const CServiceInterface* me);
void CServiceInterface_setItsCLoggingManager(CServiceInterface* me, CLoggingManager* p);
CAccessCodeCalculator* CServiceInterface_getItsCAccessCodeCalculator(const CServiceInterface* me);
void CServiceInterface_setItsCAccessCodeCalculator(CServiceInterface* me, CAccessCodeCalculator* p);
CInterfaceManager* CServiceInterface_getItsCInterfaceManager(const CServiceInterface* me);
void CServiceInterface_setItsCInterfaceManager(CServiceInterface* me, CInterfaceManager* p);
CGenericSoftwareUpdater* CServiceInterface_getItsCGenericSoftwareUpdater(const CServiceInterface* me);
void CServiceInterface_setItsCGenericSoftwareUpdater(CServiceInterface* me, CGenericSoftwareUpdater* p);

// --- statechart ---------------------------------------------------------------
int CServiceInterface_dispatchEvent(void* me, std::int16_t eventId);
void CServiceInterface_initialTransition(void* me);
int CServiceInterface_IS_IN_Idle(const CServiceInterface* me);
int CServiceInterface_IS_IN_InstallingArchive(const CServiceInterface* me);
// Test aid: 1 while a copied archive is waiting for the statechart's return
// to Idle (a new "Bin.Application" upload is refused with kItemBusy meanwhile).
int CServiceInterface_isArchivePending(const CServiceInterface* me);

// --- IServiceInterface operations -----------------------------------------------
void CServiceInterface_connectionTimeout(CServiceInterface* me);
std::uint8_t CServiceInterface_getStatus(CServiceInterface* me, std::int32_t interfaceType);
int CServiceInterface_readParameter(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                    std::uint8_t interfaceType, std::int32_t* typeCode, std::uint8_t* value);
int CServiceInterface_writeParameter(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                     std::uint8_t interfaceType, std::int32_t typeCode, const std::uint8_t* value);
int CServiceInterface_requestControl(CServiceInterface* me, std::int32_t interfaceType);
int CServiceInterface_releaseControl(CServiceInterface* me, std::int32_t interfaceType);
int CServiceInterface_dataTransfer(CServiceInterface* me, std::int32_t interfaceType, std::int32_t transferType,
                                   const char* name, std::uint8_t* handle, std::uint32_t* size);
int CServiceInterface_getNextBlockSize(CServiceInterface* me, std::int32_t interfaceType, std::uint8_t handle);
int CServiceInterface_readBlock(CServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                                std::uint8_t* value, std::uint8_t handle, std::int32_t* moreFlag);
int CServiceInterface_writeBlock(CServiceInterface* me, std::int32_t interfaceType, std::int32_t* typeCode,
                                 const std::uint8_t* value, std::uint8_t handle, std::int32_t* lastFlag);
void CServiceInterface_notifyLinkState(CServiceInterface* me, std::int32_t state);
int CServiceInterface_readLimit(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex, std::int32_t which,
                                std::uint8_t interfaceType, std::int32_t* typeCode, std::uint8_t* value);
int CServiceInterface_getReadSize(CServiceInterface* me, std::uint16_t index, std::uint8_t subindex,
                                  std::int32_t kind, std::uint8_t interfaceType);

// --- data-transfer objects --------------------------------------------------------
struct DataTransferObject {
    const char* name;       // as the client sends it; exact, case-sensitive
    const char* path;       // board path, "notUsed" for objects that are no files
    std::int32_t dataType;  // 80, 82, 83 or 95
    std::int32_t direction; // 1 read, 2 write, 3 both
};
constexpr int kDataTransferObjectCount = 19;
// Fills the table once per process: 1 when this call filled it, 0 after.
int CServiceInterface_initDataTransferObjects(void);
// Copies the row of that name into the selection: 1 found, 0 not (selection
// unchanged).
int CServiceInterface_selectDataTransferObject(CServiceInterface* me, const char* name);
// Row i (0..18) of the table; null outside.
const DataTransferObject* CServiceInterface_dataTransferObject(int row);

#endif
