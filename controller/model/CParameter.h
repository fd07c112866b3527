#ifndef C_PARAMETER_H
#define C_PARAMETER_H

// One parameter of the controller's dictionary: index, name, data type, an
// array of 1..255 elements, limits, default, access levels, storage segment,
// optional CANopen binding and four observer lists. Values are in host
// order. Every access runs in the caller's thread; levels 1..8 hold the
// parameter's lock, level 9 only a short value lock (no observers, no remote
// transfer). Result codes are ParameterResult (ParameterTypes.h).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "model/CANopenAccess.h"
#include "base/CDataType.h"
#include "framework/Framework.h"
#include "model/ParameterManagerInterface.h"
#include "model/ParameterTypes.h"
#include "model/StorageSegment.h"

constexpr int kParameterNameLength = 32;
constexpr int kParameterMaxElements = 255;

// Definition flags: one bit per attribute a setter accepted.
constexpr std::uint16_t kParamDefIndex = 0x001;
constexpr std::uint16_t kParamDefDataType = 0x002;   // data type and element count
constexpr std::uint16_t kParamDefName = 0x004;
constexpr std::uint16_t kParamDefKind = 0x008;
constexpr std::uint16_t kParamDefReadLevel = 0x010;
constexpr std::uint16_t kParamDefWriteLevel = 0x020;
constexpr std::uint16_t kParamDefLimitCount = 0x040;
constexpr std::uint16_t kParamDefLinked = 0x080;
constexpr std::uint16_t kParamDefDefault = 0x100;
constexpr std::uint16_t kParamDefWriteLockMask = 0x200;
constexpr std::uint16_t kParamDefComplete = 0x3FF;

// Sources of CParameter_initValue.
constexpr int kInitFromDefault = 1;
constexpr int kInitFromLinked = 2;
constexpr int kInitFromSegment = 4;
constexpr int kInitFromAll = kInitFromSegment | kInitFromLinked | kInitFromDefault;

// Remote modes of a CANopen-bound parameter.
enum RemoteMode {
    eRemoteSdo = 0,               // every access at levels 1..8 transfers by SDO
    eRemoteNetworkVariable = 1,   // process-image value, written by the front
    eRemoteSdoSyncWrite = 2,      // SDO; a sync writes the local value
    eRemoteSdoSyncRead = 3        // SDO; a sync reads the remote value
};

struct CParameterManager;
struct CParameterBlock;

struct CParameter {
    std::uint32_t index;
    char name[kParameterNameLength];
    int dataType;
    std::uint8_t elementSize;
    std::uint8_t* value;                  // elementCount * elementSize bytes
    std::uint8_t inlineValue[4];          // holds a value of at most 4 bytes
    int kind;
    AccessLevel readLevel;
    AccessLevel writeLevel;
    RiCOSMutex lock;                      // accesses at levels 1..8
    std::uint16_t linkedIndex;
    std::uint8_t* defaultValue;           // one element
    std::uint8_t inlineDefault[4];
    std::uint8_t uninitialised;           // under valueLock
    std::uint16_t limitCount;
    std::uint16_t definitionFlags;
    std::uint8_t limitsGiven;
    char* mappingText;
    std::int32_t remoteMode;
    std::int16_t transferHandle;          // pending SDO slot, -1 none; under lock
    CCANopenSdoRequest sdoRequest;
    std::uint8_t requestStatus;
    std::uint8_t noDefault;
    std::uint8_t writeLockMask;
    std::uint8_t elementCount;
    std::uint8_t writableWithoutControl;
    std::uint8_t alwaysNotify;
    std::uint8_t recipeExcluded;
    std::atomic<CCANopenFront*> front;  // set by the binding (a line's manager), read by every writer
    CParameterManager* manager;
    RiCList limits;                       // element copies of a non-numeric type's limits
    // A numeric type's two limits (minimum, then maximum), held in the record
    // itself: the dictionary gives every numeric parameter both.
    std::uint8_t numericLimits[2][8];
    StorageSegment* segment;
    RiCList postReadObservers;
    RiCList postWriteObservers;
    RiCList preReadObservers;
    RiCList preWriteObservers;
    // Short lock of the value bytes and the uninitialised flag, taken at
    // every level and never held while observers run.
    RiCOSMutex valueLock;
    // Guards the observer lists while they grow and are walked.
    RiCOSMutex observerLock;
    std::uint32_t observerWalks;          // walks of an observer list under way; under observerLock
    std::uint8_t* transferBuffer;         // one element in flight by SDO
    std::uint8_t canLine;                 // ctrl_platform: line of the mapping
    std::atomic<std::uint8_t> bound;      // ctrl_platform: binding made (by a line's manager, read by every writer)
    std::atomic<std::uint32_t> completions;  // completed remote transfers and value writes
    std::atomic<std::uint8_t> readObserved;  // 1 once a read observer was registered; never cleared
    CParameterBlock* block;               // the record's shared allocation; null: allocated alone
    std::atomic<std::uint8_t> writeObserved;  // 1 once a post-write observer was registered; never cleared
};

// --- firmware variant -------------------------------------------------------

// Selects the ctrl_platform behaviour for every parameter (1) or that of
// ctrl_generator (0, the default): late CANopen binding at the sync, the
// network manager of the parameter's own line, and parameter-log flags that
// select kinds instead of data types. Set before the dictionary runs.
void CParameter_selectPlatformVariant(int platform);
// 1 when the ctrl_platform behaviour is selected, else 0.
int CParameter_isPlatformVariant(void);

// Installs the parameter manager's operations for all parameters (null: none).
void CParameter_setManagerInterface(const ParameterManagerInterface* interface);

// --- creation and attributes --------------------------------------------------

// New parameter with the initial attributes, then CParameter_setIndex and
// CParameter_setDataType (a refused one leaves its definition bit unset);
// null when out of memory.
CParameter* CParameter_Create(std::uint16_t index, int dataType, int elementCount);
// The same with the record taken from the block (CParameterBlock_Create);
// allocated alone when the block is null or used up.
CParameter* CParameter_CreateIn(CParameterBlock* block, std::uint16_t index, int dataType, int elementCount);
int CParameter_Init(CParameter* me, std::uint16_t index, int dataType, int elementCount);
void CParameter_Cleanup(CParameter* me);
// Removes the parameter from its manager's map and frees it (a record of a
// block gives its share of the block back); null is ignored.
void CParameter_Destroy(CParameter* me);

// One zeroed allocation for the records of count parameters, so that a
// whole dictionary is created without an allocation per record. Each record
// still belongs to its parameter: CParameter_Destroy ends it, and the block
// goes once its creator released it and its last record was destroyed.
// Null when out of memory.
CParameterBlock* CParameterBlock_Create(std::size_t count);
// The creator's release: no records are taken from the block any more.
// Null is ignored.
void CParameterBlock_release(CParameterBlock* block);

void CParameter_setSegment(CParameter* me, StorageSegment* segment);
StorageSegment* CParameter_getSegment(const CParameter* me);

// Applies setName, setKind, setReadLevel, setWriteLevel, setRemoteAddress,
// setRemoteMode, setLimitCount, setLinkedParameter, setWriteLockMask,
// setWritableWithoutControl, setAlwaysNotify and setRecipeExcluded in this
// order, stopping at the first that refuses: its result, or 0. When one
// refuses and refusedAttribute is given, it receives the attribute's name
// ("name", "kind", "read level", "write level", "CANopen mapping", "remote
// mode", "limit count", "linked parameter", "write-lock mask", "writable
// without control", "always notify", "recipe excluded").
int CParameter_setAttributes(CParameter* me, const char* name, int kind, AccessLevel readLevel,
                             AccessLevel writeLevel, const char* mappingText, int remoteMode,
                             int limitCount, std::uint16_t linkedIndex, std::uint8_t writeLockMask,
                             int writableWithoutControl, int alwaysNotify, int recipeExcluded,
                             const char** refusedAttribute = nullptr);

// Appends a limit (one element, minimum first): 0; 1 when the length is not
// the element size or the limit count is already reached.
int CParameter_addLimit(CParameter* me, const void* bytes, std::uint16_t length);
// Copies one element as the default: 0; 1 when the length is not the element size.
int CParameter_setDefault(CParameter* me, const void* bytes, std::uint16_t length);
// 0 when every attribute was given and the limits are complete, else non-zero.
int CParameter_isIncomplete(const CParameter* me);

// Setters: 0 accepted, 1 refused (definition bit left cleared).
int CParameter_setIndex(CParameter* me, std::uint16_t index);  // not 0
// Codes 1..8, 17, 64, 65, 95 and a count 1..255; allocates the value and
// default (1 when out of memory).
int CParameter_setDataType(CParameter* me, int dataType, int elementCount);
// 1..32 characters of 0-9, A-Z, a-z, '_' and '-'; a longer text of them is cut to 32.
int CParameter_setName(CParameter* me, const char* name);
int CParameter_setKind(CParameter* me, int kind);                 // 1..6
int CParameter_setReadLevel(CParameter* me, AccessLevel level);   // 1..9
int CParameter_setWriteLevel(CParameter* me, AccessLevel level);  // 1..9
// CANopen mapping "cop://line/node/index(hex)/subindex(hex)/TypeName"; null:
// no mapping. 1 for a text without all five fields or numbers too wide for
// their fields, or (ctrl_generator) when the line has no front.
int CParameter_setRemoteAddress(CParameter* me, const char* mappingText);
// Any mode; mode 1 registers the network variable (ctrl_generator).
int CParameter_setRemoteMode(CParameter* me, int mode);
// 0 for IND, TIME96 and VECTOR; 2 for the numeric codes.
int CParameter_setLimitCount(CParameter* me, int limitCount);
int CParameter_setLinkedParameter(CParameter* me, std::uint16_t linkedIndex);  // 0 = none
int CParameter_setWriteLockMask(CParameter* me, std::uint8_t mask);
int CParameter_setWritableWithoutControl(CParameter* me, int flag);  // 0 or 1
int CParameter_setAlwaysNotify(CParameter* me, int flag);           // above 1 stored as 1
int CParameter_setRecipeExcluded(CParameter* me, int flag);         // 0 or 1

// --- access -----------------------------------------------------------------

// Reads one element (subindex 1..count) into the buffer of length bytes
// (the element size). Subindex 0 gives the element count in one byte.
int CParameter_read(CParameter* me, std::uint8_t subindex, AccessLevel level, std::uint8_t interfaceId,
                    void* buffer, std::uint16_t length);
// Writes one element (subindex 1..count) of length bytes (the element size).
// 21: changed and selected by the log flags.
int CParameter_write(CParameter* me, std::uint8_t subindex, AccessLevel level, std::uint8_t interfaceId,
                     const void* data, std::uint16_t length);
// Initialises the value from the sources (kInitFrom... bits), the segment
// first, then the linked parameter, then the default: 0 initialised, else
// non-zero.
int CParameter_initValue(CParameter* me, int sources);
// Per-parameter reset command 1..4 (kinds 2 and 3 only): 0 or 1.
int CParameter_reset(CParameter* me, int command);
// Writes (mode 2) or reads (mode 3) every element of a bound parameter by
// SDO: 0 or the first failing transfer's result.
int CParameter_syncRemote(CParameter* me);
// One SDO transfer of an element (direction kSdoWrite or kSdoRead): 0, 1,
// 13, 14, 15 or 20. The caller holds the parameter's lock.
int CParameter_transferRemote(CParameter* me, std::uint8_t subindex, int direction);
// Test aid: the SDO time-out in ms of every parameter transfer from now on
// (0 or less, or above 0x7FFF: the default 100); the confirmation is
// awaited for 4 x that.
void CParameter_setSdoTimeout(int ms);
// --- completion of remote values ----------------------------------------------

// How a caller asks again for a value that answered 13 (remote value not
// there in time): asks in all, and the longest wait for a completion of the
// parameter between two asks.
constexpr int kRemoteBusyAsks = 100;
constexpr std::uint32_t kRemoteBusyWaitUs = 1000;

// Count of the parameter's completions (null: of all parameters). A caller
// takes it before an access that may answer 13 and waits for it to change.
std::uint32_t CParameter_getCompletionCount(const CParameter* me);
// Counts a completion of the parameter and wakes the callers waiting for
// one. Remote transfers that end and value writes count themselves; a
// source that answers 13 for the parameter in another way (a read observer)
// calls it when its value has arrived.
void CParameter_signalCompletion(CParameter* me);
// Waits until the completion count of the parameter (null: of all
// parameters) differs from seen, at most waitUs microseconds: 1 when it
// changed, 0 when the wait ran out.
int CParameter_waitForCompletion(const CParameter* me, std::uint32_t seen, std::uint32_t waitUs);
// Calls access(context) until it answers something other than 13, at most
// asks times (at least once); after an answer 13 it waits for a completion of
// the parameter (null: of any parameter), at most waitUs, before asking
// again. The last answer.
int CParameter_askUntilComplete(CParameter* me, int asks, std::uint32_t waitUs, int (*access)(void* context),
                                void* context);
// The same for a callable without arguments that returns a ParameterResult.
template <typename Access>
int CParameter_askUntilCompleteWith(CParameter* me, int asks, std::uint32_t waitUs, Access& access) {
    return CParameter_askUntilComplete(
        me, asks, waitUs, [](void* context) -> int { return (*static_cast<Access*>(context))(); }, &access);
}

// 0 when the value (one element of length bytes) is within the limits, 1 otherwise.
int CParameter_checkRange(const CParameter* me, const void* data, std::uint16_t length);
// 0 when the manager's parameter-log flags select this parameter, else 1.
int CParameter_checkLogSelection(const CParameter* me);

// Observer registration, in calling order: 0; 1 for a null context or
// function or no memory.
int CParameter_addPreReadObserver(CParameter* me, void* context, ParamObserverCallback function);
int CParameter_addPostReadObserver(CParameter* me, void* context, ParamObserverCallback function);
int CParameter_addPreWriteObserver(CParameter* me, void* context, ParamObserverCallback function);
int CParameter_addPostWriteObserver(CParameter* me, void* context, ParamObserverCallback function);
// Removes the post-write observer registered with this context and
// function: 0 removed; 1 when there is none. Returns once no thread is
// inside that observer any more, so its context may go afterwards. Must not
// be called from inside an observer of the same parameter.
int CParameter_removePostWriteObserver(CParameter* me, void* context, ParamObserverCallback function);
// The same for a pre-read observer.
int CParameter_removePreReadObserver(CParameter* me, void* context, ParamObserverCallback function);

// --- accessors -----------------------------------------------------------------

std::uint16_t CParameter_getIndex(const CParameter* me);
int CParameter_getDataType(const CParameter* me);
int CParameter_getKind(const CParameter* me);
AccessLevel CParameter_getReadLevel(const CParameter* me);
AccessLevel CParameter_getWriteLevel(const CParameter* me);
std::uint8_t CParameter_getElementCount(const CParameter* me);
std::uint8_t CParameter_getElementSize(const CParameter* me);  // 16 for TIME96
// Copies the lower (which 1) or upper (which 2) limit, one element, into
// out (element-size bytes): the smaller or larger of the two given limits,
// compared in the parameter's type. A parameter without limits (or a type
// without an order) gives a zero element. 0 done, 1 for another which.
int CParameter_getLimit(const CParameter* me, int which, void* out);
int CParameter_isUninitialised(CParameter* me);
int CParameter_hasNoDefault(const CParameter* me);
int CParameter_isWritableWithoutControl(const CParameter* me);
int CParameter_isRecipeExcluded(const CParameter* me);
int CParameter_hasRemoteMapping(const CParameter* me);
// 1 when no bit of the write-lock mask is set in the write-protect flags.
int CParameter_isWriteAllowed(const CParameter* me, std::uint8_t writeProtectFlags);

CCANopenFront* CParameter_getItsCANopenFront(const CParameter* me);
void CParameter_setItsCANopenFront(CParameter* me, CCANopenFront* front);
CParameterManager* CParameter_getItsParameterManager(const CParameter* me);
// Removes the parameter from the previous manager's map first.
void CParameter_setItsParameterManager(CParameter* me, CParameterManager* manager);

#endif
