#ifndef C_GENERIC_SOFTWARE_UPDATER_RECORD_H
#define C_GENERIC_SOFTWARE_UPDATER_RECORD_H

// The software updater's record, with the operations on its update data:
// reading UpdateFileDefinition.xml into the definition list, collecting the
// components into parameters 30 to 38, matching them with the definition
// and the update-indication observer of parameter 35. The behaviour part
// (statechart, task, update run) belongs to the firmware's updater, which
// sets it up itself; the update data alone leave it zero.
//
// Threads: the reading, collection and matching run in the updater's task;
// the observer of parameter 35 runs in the writer's thread and finds its
// component under componentLock, which every change of the map takes.
// abortRequested is written by the command observer in the writer's thread
// and read by the update run; state and archiveInFlight are read by the
// service interfaces.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "framework/Framework.h"
#include "model/ModelServices.h"
#include "model/ParameterTypes.h"

struct CBinaryUpdater;
struct CCANopenNetworkManager;
struct CErrorHandler;
struct CIntelHexUpdater;
struct CLocalTarBzUpdater;
struct CLoggingManager;
struct CParameterManager;
struct CUpdateProgress;
struct CUpdateComponent;
struct CUpdateDefinitionEntry;
struct UpdaterStatechartTable;

// Slots of each kind of component updater in one run.
constexpr std::size_t kUpdaterSlots = 255;

// How the definition is read and checked; a firmware's updater sets them
// before its first reading. The default is the controller firmware's.
struct UpdateDefinitionRules {
    // 1: every attribute of the header and of each component is required;
    // the check refuses a definition whose updateInformationFlags or an
    // entry's presenceMask is not kUpdatePresenceComplete (61114), and
    // reports another system (61105) with the definition's device type as
    // source. 0: only the identity and the files are checked, 61105 with
    // source 0.
    std::uint8_t completeAttributes = 0;
    // 1: a number is read as "0x%lx", else as "%lu" reads it on the 32-bit
    // controller: "0x" counts only at the very start, the decimal form takes
    // leading blanks and a sign (a minus gives the two's complement), a
    // number beyond 32 bits reads as 4294967295. 0: after leading blanks
    // "0x" and hexadecimal digits, else decimal digits, without a sign.
    std::uint8_t scanfNumbers = 0;
    // Class of the check's and the unpacking's error reports.
    ErrorClass reportClass = kErrorClassInformation;
};

struct CGenericSoftwareUpdater {
    // --- update definition ---
    std::vector<CUpdateDefinitionEntry*> definitionList;  // owned, in file order
    std::uint32_t integrationLevel;      // IntegrationLevel of the last definition read
    std::uint32_t systemDeviceTypeZQ;    // SystemDeviceTypeZQ of the last definition read
    std::uint32_t systemProductCode;     // SystemProductCode of the last definition read
    std::uint8_t hasIntegrationLevel;    // 1: the last definition gave the attribute a number
    std::uint8_t hasSystemDeviceTypeZQ;
    std::uint8_t hasSystemProductCode;
    std::uint16_t updateInformationFlags;  // UpdateHeaderAttributeBit of each header attribute read (UpdateDefs.h)
    UpdateDefinitionRules definitionRules;
    // --- components ---
    std::mutex componentLock;            // guards components
    std::map<std::uint32_t, CUpdateComponent*> components;  // owned, by component number
    std::uint32_t componentCount;        // as published in parameter 30
    // --- relations, not owned ---
    CParameterManager* itsCParameterManager;
    CErrorHandler* itsCErrorHandler;
    CCANopenNetworkManager* itsCCANopenNetworkManager;  // network manager of CAN line 1
    // --- behaviour (the firmware's updater) ---
    RiCReactive ric_reactive;
    RiCTask ric_task;
    std::atomic<std::uint8_t> abortRequested;  // 1 after command 255
    std::atomic<std::uint8_t> archiveInFlight; // 1 from a service interface's archive until its event is taken
    std::atomic<std::uint8_t> uploadBegun;     // 1 from a service interface's copy start until its event is taken
    std::uint8_t updateState;            // the value last written to parameter 22
    std::atomic<std::int32_t> state;     // the statechart's state (1..9, 0 before start)
    CLocalTarBzUpdater* localTarBzUpdaters[kUpdaterSlots];  // the run's updaters, in component order
    CIntelHexUpdater* intelHexUpdaters[kUpdaterSlots];
    CBinaryUpdater* binaryUpdaters[kUpdaterSlots];
    CLoggingManager* itsCLoggingManager;  // not owned
    CUpdateProgress* itsCUpdateProgress;  // the tracker of the last run; it ends itself
    const UpdaterStatechartTable* itsStatechartTable = nullptr;  // what the firmware's statechart brings (swupdate/)
};

// Sets up the part above: empty list and map, fields 0, the singletons of
// the parameter manager, the error handler and (unless takeNetworkManager
// is false: a firmware whose system links it later) the line-1 network
// manager, and the post-write observer of parameter 35. The record must
// have been constructed (placement new). 1 done, 0 the observer could not
// be added.
int CGenericSoftwareUpdater_initUpdateData(CGenericSoftwareUpdater* me, bool takeNetworkManager = true);
// Destroys the definition entries and the components.
void CGenericSoftwareUpdater_cleanupUpdateData(CGenericSoftwareUpdater* me);

// --- update definition -------------------------------------------------------------------

// Reads the definition file at the board path into the definition list.
// The list and the root's fields are cleared first (updateInformationFlags
// to kUpdateHeaderFlagsPreset), so nothing of an earlier file survives.
// Every attribute read as valid sets its presence bit (UpdateDefs.h); a
// value that is not valid leaves its field and bit as they were. 0 done; -1 not well-formed XML (the entries read before
// the error stay); minus the error number when the file cannot be opened.
int CGenericSoftwareUpdater_readUpdateDefinition(CGenericSoftwareUpdater* me, const char* path);
// Parses an open definition file in blocks of 8192 bytes. 0 or -1.
int CGenericSoftwareUpdater_parseUpdateDefinition(std::FILE* file, CGenericSoftwareUpdater* me);
// Expat's element handlers; their user data is the reader's state (depth
// counter and updater).
void CGenericSoftwareUpdater_xmlStartElement(void* userData, const char* name, const char** attributes);
void CGenericSoftwareUpdater_xmlEndElement(void* userData, const char* name);
// Destroys every definition entry and empties the list.
void CGenericSoftwareUpdater_clearComponentList(CGenericSoftwareUpdater* me);
// 1 when the last definition read named both SystemDeviceTypeZQ and
// SystemProductCode and they equal parameters 1 and 2; 0 otherwise (a
// missing attribute fails).
int CGenericSoftwareUpdater_isDefinitionForThisSystem(CGenericSoftwareUpdater* me);
// 1 when a component file name may be used: relative, below ./UpdateFiles,
// without a ".." segment and without ':'.
int CGenericSoftwareUpdater_isConfinedFileName(const char* name);

// --- components ---------------------------------------------------------------------------

// Clears parameters 26, 27 and 30 to 38, destroys the components and
// collects them anew: 1 the controller, then the sub-components of every
// slave of line 1 whose update flag is 1, by ascending node id and
// sub-index. A slave whose objects cannot all be read is left out whole;
// sub-components past number 199 are left out with a message. Returns the
// number of sub-components left out for want of room (0 normally).
int CGenericSoftwareUpdater_collectComponents(CGenericSoftwareUpdater* me);
// The objects of one sub-component of a slave, as the collection reads them.
struct UpdateSubComponentValues {
    std::uint32_t status;  // 0x5F60 sub j: bit 31 boot loader active, bits 0..30 device type
    std::uint32_t productCode;      // 0x5F61
    std::uint32_t softwareVersion;  // 0x5F62
    std::uint32_t buildNumber;      // 0x5F63
    std::uint32_t hardwareVersion;  // 0x5F64
};
// Adds the sub-components 1..count of the slave as the next components and
// publishes them; those past number 199 are left out. Returns how many were
// left out.
int CGenericSoftwareUpdater_addSlaveComponents(CGenericSoftwareUpdater* me, std::uint8_t nodeId,
                                               const UpdateSubComponentValues* subs, std::size_t count);

// Matches every component with the first definition entry of its device
// type, product code and hardware version, takes the entry's image data
// and sets the update indications; a downgrade anywhere clears all of them
// and reports error 61104.
void CGenericSoftwareUpdater_updateComponentInformation(CGenericSoftwareUpdater* me);
// Post-write observer of parameter 35 (context: the updater): sets the
// update indication of the component numbered subindex from the first
// byte of value. 0 done; 1 no such component.
int CGenericSoftwareUpdater_updateIndicationCallback(void* context, std::uint16_t index, std::uint8_t subindex,
                                                     void* value, AccessLevel level, std::uint8_t interfaceId);

// The component of the number (its low 8 bits); null when none.
CUpdateComponent* CGenericSoftwareUpdater_getComponent(CGenericSoftwareUpdater* me, std::uint32_t number);
// Puts the component into the map under its number (one held there is destroyed).
void CGenericSoftwareUpdater_addComponent(CGenericSoftwareUpdater* me, CUpdateComponent* component);
// Takes the component of the number out of the map and destroys it.
void CGenericSoftwareUpdater_removeComponent(CGenericSoftwareUpdater* me, std::uint32_t number);

#endif
