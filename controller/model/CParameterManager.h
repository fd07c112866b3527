#ifndef C_PARAMETER_MANAGER_H
#define C_PARAMETER_MANAGER_H

// The parameter manager: owner of every parameter and the one door through
// which the controller reads and writes them by index and subindex, at the
// application level (7), the privileged level (8, ignores the write-protect
// flags), the internal level (9: no lock, no observers, no remote transfer)
// or the level of an interface's session. It owns the six storage segments,
// runs the dictionary when it is created, and implements its own command
// parameters: reset (99), save (452), remote-access switch (453), flush
// time (454), write-protect and log flags (451, 470) and the parameter-set
// and recipe commands (480 to 483, 490 to 493).
//
// Accesses run in the caller's thread under the parameter's lock. Results
// are ParameterResult codes (ParameterTypes.h); every access answers 11 for
// index 0 and 12 for an index without parameter.

#include <atomic>
#include <cstdint>

#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "base/CTimeMeasurement.h"
#include "model/ParameterManagerDefs.h"
#include "model/ParameterTypes.h"

struct CAdapter;
struct CCANopenFront;
struct CErrorHandler;
struct CInterfaceManager;
struct CLoggingManager;

constexpr std::uint32_t kParameterIndexCount = 65536;

struct CParameterManager {
    std::int32_t eepromRegion3Loaded;     // load results: 0 loaded, 1 not
    std::int32_t eepromRegion1Loaded;
    std::int32_t flashSegmentLoaded;
    std::int32_t eepromRegion2Loaded;
    std::atomic<std::uint16_t> logActivationFlags;   // mirror of parameter 470
    std::uint16_t dictionaryCount;
    std::atomic<std::uint8_t> omitRemoteAccess;      // mirror of parameter 453
    std::int32_t powerFailSegmentLoaded;
    std::int32_t sramSegmentLoaded;
    std::atomic<std::uint8_t> writeProtectFlags;     // mirror of parameter 451
    CAdapter* itsAdapter;
    CEepromSegment* eepromRegion3;
    CErrorHandler* itsErrorHandler;
    CEepromSegment* eepromRegion1;
    CFileSegment* flashSegment;
    CInterfaceManager* itsInterfaceManager;
    CEepromSegment* eepromRegion2;
    CLoggingManager* itsLoggingManager;
    CFileSegment* powerFailSegment;
    CFileSegment* sramSegment;
    CTimeMeasurement flushTime;          // last syncSegments; under flushMutex
    std::atomic<std::uint32_t> lastFlushTime;  // ns, offered as parameter 454
    RiCOSMutex flushMutex;               // one syncSegments at a time
    // Index -> parameter, filled by the dictionary; read without a lock.
    std::atomic<CParameter*>* parameters;
    RiCOSMutex mapMutex;                 // serialises changes of the map
    std::atomic<std::uint32_t> skippedRecords;  // records the last set or recipe load left out
    // Process-image values the range check refused, and when the last
    // report of one went out (steady clock, ms; 0 none yet).
    std::atomic<std::uint32_t> refusedNetworkValues;
    std::atomic<std::int64_t> refusalReportedAt;
    CCANopenFront* valueCallbackLine;    // line whose value callback reaches this manager, or null
};

// --- life cycle -------------------------------------------------------------------

// New manager: creates and loads the six segments, runs the dictionary,
// registers the network-variable callback of CAN line 1 (not in
// ctrl_platform) and its own observers. Null when out of memory.
CParameterManager* CParameterManager_Create(void);
int CParameterManager_Init(CParameterManager* me);
void CParameterManager_Cleanup(CParameterManager* me);
// Withdraws the network-variable callback (waiting for a value being
// written), unlinks every parameter, empties the map and frees the manager;
// the parameters and segments live on. Null is ignored.
void CParameterManager_Destroy(CParameterManager* me);
// Second start-up step: links the error handler, interface manager and
// logging manager, reports the dictionary and segment load results and
// lists the stored parameter sets and recipes.
void CParameterManager_start(CParameterManager* me);
// The process's manager, created and started on first use by its package
// getter; null when out of memory.
CParameterManager* CParameterManager_getInstance(void);

// --- the map ---------------------------------------------------------------------

// The parameter of the index, or null.
CParameter* CParameterManager_findParameter(CParameterManager* me, std::uint16_t index);
// Enters the parameter under the index and becomes its manager (it leaves a
// previous manager; a parameter held under the index before leaves this
// one): 0; 1 for index 0 or a null parameter.
int CParameterManager_addParameter(CParameterManager* me, std::uint16_t index, CParameter* parameter);
// Unlinks the parameter of the index and removes the index.
void CParameterManager_removeParameter(CParameterManager* me, std::uint16_t index);
// The parameter's data-type code, 0 for an unknown index.
int CParameterManager_getDataType(CParameterManager* me, std::uint16_t index);
// Number of parameters the dictionary registered.
std::uint16_t CParameterManager_getDictionaryCount(const CParameterManager* me);
// Number of values that arrived for process-image parameters and were
// refused by the parameter's range check (the parameter kept its value).
// Each refusal is counted; at most one line per second on standard output
// reports them.
std::uint32_t CParameterManager_getRefusedNetworkValues(const CParameterManager* me);
// Writes a value that a CAN line received for a process-image parameter
// into subindex 1 (the form of a CANopen front's value callback; instance:
// the manager; data in the controller's byte order, 1, 2 or 4 bytes).
// Answers the write's result; a value the range check refuses (6) is
// counted and reported as above. ctrl_generator's manager registers it with
// line 1 itself; in ctrl_platform each line's network configuration does.
int CParameterManager_writeNetworkVariable(void* instance, std::uint16_t parameterIndex, const void* data,
                                           std::uint16_t length);

// --- access (length: the element size; subindex 0 reads the element count) ---------

int CParameterManager_getValue(CParameterManager* me, std::uint16_t index, std::uint8_t subindex, void* buffer,
                               std::uint16_t length);
int CParameterManager_getValueInternal(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                       void* buffer, std::uint16_t length);
// Read at the session level of the interface.
int CParameterManager_getValueFromInterface(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                            std::uint8_t interfaceId, void* buffer, std::uint16_t length);
int CParameterManager_setValue(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                               const void* data, std::uint16_t length);
int CParameterManager_setValuePrivileged(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                         const void* data, std::uint16_t length);
int CParameterManager_setValueInternal(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                       const void* data, std::uint16_t length);
// Write at the session level of the interface. An interface that does not
// hold control access gets 19 before any other check, unless the parameter
// is writable without control.
int CParameterManager_setValueFromInterface(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                            std::uint8_t interfaceId, const void* data, std::uint16_t length);

// --- access from an interface, the parameter found once ----------------------------------

// What an access from an interface gives back.
struct ParameterAccess {
    int result;            // ParameterResult of the access
    int dataType;          // the parameter's data-type code; 0 for index 0 or an index without parameter
    std::uint16_t size;    // bytes read (the element size, 1 for subindex 0) or written; 0 without parameter
};

// Reads subindex of the parameter index at the session level of the
// interface into buffer (capacity bytes). A parameter whose element is larger
// than capacity is not read (3). A remote value that answers 13 is asked
// again when the parameter completes a transfer or write, at the latest
// after kRemoteBusyWaitUs, at most kRemoteBusyAsks times. Results as
// CParameterManager_getValueFromInterface: 11 index 0, 12 without parameter.
ParameterAccess CParameterManager_readFromInterface(CParameterManager* me, std::uint16_t index,
                                                    std::uint8_t subindex, std::uint8_t interfaceId, void* buffer,
                                                    std::uint16_t capacity);
// Writes subindex of the parameter index (length bytes, the element size) at
// the session level of the interface, as CParameterManager_setValueFromInterface,
// asking a remote value again as the read does.
ParameterAccess CParameterManager_writeFromInterface(CParameterManager* me, std::uint16_t index,
                                                     std::uint8_t subindex, std::uint8_t interfaceId,
                                                     const void* data, std::uint16_t length);
// The same for a parameter the caller found (CParameterManager_findParameter;
// null answers 12), for a caller that forms the value from its data type.
ParameterAccess CParameterManager_writeParameterFromInterface(CParameterManager* me, CParameter* parameter,
                                                              std::uint8_t subindex, std::uint8_t interfaceId,
                                                              const void* data, std::uint16_t length);

// --- observers: 0 added; 12 (eParamUnknownIndex) for an index without
// parameter; 1 for index 0, a null context or function, or no memory ---------------

int CParameterManager_addPreReadObserver(CParameterManager* me, std::uint16_t index, void* context,
                                         ParamObserverCallback function);
int CParameterManager_addPostReadObserver(CParameterManager* me, std::uint16_t index, void* context,
                                          ParamObserverCallback function);
int CParameterManager_addPreWriteObserver(CParameterManager* me, std::uint16_t index, void* context,
                                          ParamObserverCallback function);
int CParameterManager_addPostWriteObserver(CParameterManager* me, std::uint16_t index, void* context,
                                           ParamObserverCallback function);
// Removes the post-write observer of that parameter registered with this
// context and function, waiting until no thread is inside it: 0 removed; 1
// when there is none (or no such parameter). Not from inside an observer of
// the same parameter.
int CParameterManager_removePostWriteObserver(CParameterManager* me, std::uint16_t index, void* context,
                                              ParamObserverCallback function);
// The same for a pre-read observer, waiting until no reader is inside it.
int CParameterManager_removePreReadObserver(CParameterManager* me, std::uint16_t index, void* context,
                                            ParamObserverCallback function);

// --- flags and switches ----------------------------------------------------------------

std::uint8_t CParameterManager_getWriteProtectFlags(CParameterManager* me);
// ORs the bits into the write-protect flags; the new flags.
std::uint8_t CParameterManager_setWriteProtectFlags(CParameterManager* me, std::uint8_t bits);
// Clears the bits; the new flags.
std::uint8_t CParameterManager_clearWriteProtectFlags(CParameterManager* me, std::uint8_t bits);
std::uint16_t CParameterManager_getLogActivationFlags(CParameterManager* me);
// 1 unless remote access is switched off (parameter 453 = 1).
int CParameterManager_isRemoteAccessEnabled(CParameterManager* me);

// --- commands -----------------------------------------------------------------------------

// CParameter_reset (command 1..4) on every parameter in index order; 0.
int CParameterManager_resetParameters(CParameterManager* me, int command);
// Flushes the segments of the flag byte (ParameterManagerDefs.h) in the
// order power-fail, SRAM, flash, EEPROM regions 1, 3, 2, reporting or
// withdrawing each one's error, then commits the file systems; measures the
// whole as the flush time. 0, or 1 when a flush failed.
int CParameterManager_syncSegments(CParameterManager* me, std::uint8_t segmentFlags);
// Power is failing: the power-fail, SRAM and flash file segments and EEPROM
// region 1, in this order, defer their flushes.
void CParameterManager_signalVuvudFail(CParameterManager* me);
// The condition has ended: the same four segments flush what they deferred.
void CParameterManager_unreportVuvudFail(CParameterManager* me);
// Returns once no segment is in the middle of a flush that began before the
// call (the program's end, after CParameterManager_signalVuvudFail).
void CParameterManager_finishFlushes(CParameterManager* me);
// CParameter_syncRemote on every parameter in index order; each failure
// reports error kErrorRemoteSyncFailed with the parameter's index as source. 0.
int CParameterManager_syncRemoteParameters(CParameterManager* me);

// --- parameter sets and recipes (n = 0..10) --------------------------------------------------

// Saves the current values of the set's parameters (kinds 2 and 3 with write
// level 1..3) into "./param/flash/ParameterSet<n>.1" and names it in element
// n of parameter 480: 0; 1 when the file could not be written completely
// (the previous file and the list text stay).
int CParameterManager_saveParameterSet(CParameterManager* me, int n);
// The same for the recipe parameters (recipe-excluded 0), "Recipe<n>.1", 490.
int CParameterManager_saveRecipe(CParameterManager* me, int n);
// Loads a stored set: 0 when the file was valid for this device and its
// records were applied at level 7; 1 otherwise (nothing written). Only
// records of parameters a set may hold are applied; the others are skipped
// and counted (CParameterManager_getSkippedRecords).
int CParameterManager_loadParameterSet(CParameterManager* me, int n);
int CParameterManager_loadRecipe(CParameterManager* me, int n);
// Removes every file of the number and shows "empty" in its list element:
// 0, or 1 when a file could not be removed.
int CParameterManager_deleteParameterSet(CParameterManager* me, int n);
int CParameterManager_deleteRecipe(CParameterManager* me, int n);
// Name the stored sets (recipes) of this device in parameter 480 (490).
void CParameterManager_listParameterSets(CParameterManager* me);
void CParameterManager_listRecipes(CParameterManager* me);
// Records the last set or recipe load skipped.
std::uint32_t CParameterManager_getSkippedRecords(const CParameterManager* me);

// --- relations ------------------------------------------------------------------------------------

CFileSegment* CParameterManager_getPowerFailSegment(const CParameterManager* me);
CFileSegment* CParameterManager_getSramSegment(const CParameterManager* me);
CFileSegment* CParameterManager_getFlashSegment(const CParameterManager* me);
CEepromSegment* CParameterManager_getEepromRegion1(const CParameterManager* me);
CEepromSegment* CParameterManager_getEepromRegion2(const CParameterManager* me);
CEepromSegment* CParameterManager_getEepromRegion3(const CParameterManager* me);
void CParameterManager_setPowerFailSegment(CParameterManager* me, CFileSegment* segment);
void CParameterManager_setSramSegment(CParameterManager* me, CFileSegment* segment);
void CParameterManager_setFlashSegment(CParameterManager* me, CFileSegment* segment);
void CParameterManager_setEepromRegion1(CParameterManager* me, CEepromSegment* segment);
void CParameterManager_setEepromRegion2(CParameterManager* me, CEepromSegment* segment);
void CParameterManager_setEepromRegion3(CParameterManager* me, CEepromSegment* segment);
CAdapter* CParameterManager_getItsAdapter(const CParameterManager* me);
void CParameterManager_setItsAdapter(CParameterManager* me, CAdapter* adapter);
CErrorHandler* CParameterManager_getItsErrorHandler(const CParameterManager* me);
void CParameterManager_setItsErrorHandler(CParameterManager* me, CErrorHandler* errorHandler);
CInterfaceManager* CParameterManager_getItsInterfaceManager(const CParameterManager* me);
void CParameterManager_setItsInterfaceManager(CParameterManager* me, CInterfaceManager* interfaceManager);
CLoggingManager* CParameterManager_getItsLoggingManager(const CParameterManager* me);
void CParameterManager_setItsLoggingManager(CParameterManager* me, CLoggingManager* loggingManager);
// The measurement of the last syncSegments.
CTimeMeasurement* CParameterManager_getFlushTime(CParameterManager* me);

#endif
