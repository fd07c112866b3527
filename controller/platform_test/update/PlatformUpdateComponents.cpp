// The components of an update run of ctrl_platform: the reset of the
// published component information, the records of the controller and of
// the slaves' components, their matching with the update definition and
// the set-up of the updater that fits each.

#include <atomic>
#include <cstdio>

#include "base/ErrorNumbers.h"
#include "model/CParameterManager.h"
#include "model/ParameterElementValues.h"
#include "platform_test/update/PlatformSoftwareUpdater.h"
#include "swupdate/CLocalTarBzUpdater.h"
#include "system/errors/CErrorHandler.h"
#include "update/CANopenNetworkDefs.h"
#include "update/CANopenNodeAccess.h"
#include "update/CBinaryUpdater.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CIntelHexUpdater.h"
#include "update/CUpdateComponent.h"
#include "update/CSdoClient.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/CUpdateProgress.h"
#include "update/UpdateDefs.h"

namespace {

constexpr std::uint8_t kFirstSubIndex = 1;
// Sub-index 0 of the status object gives the number of components; the sub-indexes from 1 up
// address the components themselves. This follows the CANopen habit of keeping the size of a
// record at sub-index 0.
constexpr std::uint8_t kStatusCountSubIndex = 0;
// Update flag a slave must carry to take part in a run; a slave with another value is passed over
// as if it had no components.
constexpr std::uint8_t kUpdateSupported = 1;

std::atomic<const PlatformSlaveReads*> gSlaveReads{nullptr};

// The narrowing to 8 bits loses nothing, because nextRecord stops the count at 200. Creating a
// record does not publish the count, so whoever calls nextRecord has to call this afterwards.
void publishCount(PlatformSoftwareUpdater* me) {
    ParameterElement_writeU8(me->itsCParameterManager, kParamComponentCount, 1,
                             static_cast<std::uint8_t>(me->componentCount));
}

// --- the slaves of line 1, through the network manager ------------------------------------

CCANopenSlaveNode* slaveOf(PlatformSoftwareUpdater* me, std::uint8_t nodeId) {
    // Node 0 is no slave address in CANopen, and the controller's own record uses it as its node
    // id. The range check keeps such ids, and ids above the highest, away from the network
    // manager.
    if (me->itsCCANopenNetworkManager == nullptr || nodeId == 0 || nodeId > kHighestNodeId) {
        return nullptr;
    }
    return CCANopenNetworkManager_getSlaveNode(me->itsCCANopenNetworkManager, nodeId);
}

// The callers compare the answer with exactly 1, so a replacement table must return 1 for yes;
// another non-zero value would count as no.
int lineIsSlave(PlatformSoftwareUpdater* me, std::uint8_t nodeId) { return slaveOf(me, nodeId) != nullptr ? 1 : 0; }

// Asks for more than lineIsSlave: the slave must exist and its update flag must equal
// kUpdateSupported. The component count uses this test, while the reading of a single component is
// content with lineIsSlave.
int lineTakesPart(PlatformSoftwareUpdater* me, std::uint8_t nodeId) {
    CCANopenSlaveNode* slave = slaveOf(me, nodeId);
    return slave != nullptr && CCANopenSlaveNode_getUpdateFlag(slave) == kUpdateSupported ? 1 : 0;
}

// Returns 0 for a node without a slave object, so a caller cannot tell that case from a device
// type of 0.
std::uint32_t lineDeviceType(PlatformSoftwareUpdater* me, std::uint8_t nodeId) {
    CCANopenSlaveNode* slave = slaveOf(me, nodeId);
    return slave != nullptr ? CCANopenSlaveNode_getDeviceTypeZQ(slave) : 0;
}

CSdoClient* clientOf(PlatformSoftwareUpdater* me, std::uint8_t nodeId) {
    CCANopenSlaveNode* slave = slaveOf(me, nodeId);
    return slave != nullptr ? CCANopenSlaveNode_getSdoClient(slave) : nullptr;
}

// Without a client the value is left untouched and kSdoClientNoLine comes back. Callers take a
// non-zero result as a failed read and must not use the value then.
int lineReadU8(PlatformSoftwareUpdater* me, std::uint8_t nodeId, std::uint16_t index, std::uint8_t sub,
               std::uint8_t* value) {
    CSdoClient* client = clientOf(me, nodeId);
    return client != nullptr ? CANopenNode_readU8(client, index, sub, value) : kSdoClientNoLine;
}

int lineReadU32(PlatformSoftwareUpdater* me, std::uint8_t nodeId, std::uint16_t index, std::uint8_t sub,
                std::uint32_t* value) {
    CSdoClient* client = clientOf(me, nodeId);
    return client != nullptr ? CANopenNode_readU32(client, index, sub, value) : kSdoClientNoLine;
}

const PlatformSlaveReads kLineReads = {lineIsSlave, lineTakesPart, lineDeviceType, lineReadU8, lineReadU32};

// The table is looked up anew on each call, so a table set in the middle of a run takes effect
// from the next read.
const PlatformSlaveReads& reads() {
    const PlatformSlaveReads* table = gSlaveReads.load();
    return table != nullptr ? *table : kLineReads;
}

// A new record under the next number, or none: the 201st has no element
// of parameters 31 to 38 and is refused with a report.
CUpdateComponent* nextRecord(PlatformSoftwareUpdater* me, const char* operation) {
    // Numbers start at 1 and double as the sub-index of the published parameters: with a count of
    // 0 the new record is number 1, with 199 it is number 200, and with 200 the refusal reports
    // 201.
    if (me->componentCount >= kPlatformMaxComponents) {
        std::printf("%s failed (INSIDE): [numberOfComponents = %lu, at most %lu components]\n", operation,
                    static_cast<unsigned long>(me->componentCount),
                    static_cast<unsigned long>(kPlatformMaxComponents));
        std::fflush(stdout);
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorUpdatePrepareFailed, 0,
                                  static_cast<std::int32_t>(me->componentCount + 1));
        return nullptr;
    }
    CUpdateComponent* component = CUpdateComponent_Create(me->componentCount + 1);
    // The count moves on after a successful creation alone, so a failed one leaves no gap and its
    // number goes to the next record.
    if (component != nullptr) {
        me->componentCount += 1;
    }
    return component;
}

// Puts a set-up updater into the next slot of its list; false when the list is full.
template <typename Updater>
bool takeSlot(Updater* (&list)[kUpdaterSlots], CUpdater (&faces)[kUpdaterSlots], std::uint8_t* count,
              Updater* updater, const CUpdaterSlots* slots, CUpdater** face) {
    // The updater and its interface share one index, which is why both are written before the
    // count goes up. The returned face points into the manager's own array and not to a copy, so
    // it goes stale when releaseUpdaters clears that slot.
    if (*count >= kUpdaterSlots) {
        return false;
    }
    list[*count] = updater;
    faces[*count] = CUpdater{updater, slots};
    *face = &faces[*count];
    *count = static_cast<std::uint8_t>(*count + 1);
    return true;
}

// Prints without reporting an error; the null its callers then return is what makes the run count
// a due component as failed.
void listFull(const char* operation) {
    std::printf("%s failed (INSIDE): [no free updater slot, at most %lu]\n", operation,
                static_cast<unsigned long>(kUpdaterSlots));
    std::fflush(stdout);
}

// After an updater registered its file: the run's total so far in parameter 26.
void publishTotal(PlatformSoftwareUpdater* me) {
    if (me->itsCUpdateProgress != nullptr) {
        ParameterElement_writeU32(me->itsCParameterManager, kParamTotalDownloadAmount, 1,
                                  CUpdateProgress_getTotalBytes(me->itsCUpdateProgress));
    }
}

}  // namespace

void CGenericSoftwareUpdater_setSlaveReads(const PlatformSlaveReads* table) { gSlaveReads.store(table); }

// Has to run before the first record of a run is made: it sets the numbering back to 0, so a later
// call would hand out numbers already in use. The updater lists are not touched; releaseUpdaters
// looks after those.
void CGenericSoftwareUpdater_resetComponentParameters(PlatformSoftwareUpdater* me) {
    CParameterManager* parameters = me->itsCParameterManager;
    ParameterElement_writeU32(parameters, kParamTotalDownloadAmount, 1, 0);
    ParameterElement_writeU32(parameters, kParamCurrentDownloadAmount, 1, 0);
    me->componentCount = 0;
    publishCount(me);
    // Goes through all 200 numbers and not just those of the last count, because componentCount
    // has already been set to 0 above and values of a longer earlier run would otherwise stay
    // visible.
    for (std::uint32_t i = 1; i <= kPlatformMaxComponents; ++i) {
        const auto sub = static_cast<std::uint8_t>(i);
        for (std::uint16_t index : {kParamComponentDeviceTypeZQ, kParamComponentProductCode,
                                    kParamComponentActSwVersion, kParamComponentNewSwVersion}) {
            ParameterElement_writeU32(parameters, index, sub, 0);
        }
        ParameterElement_writeU8(parameters, kParamComponentUpdateIndication, sub, 0);
        ParameterElement_writeU32(parameters, kParamComponentActBuildNumber, sub, 0);
        ParameterElement_writeU32(parameters, kParamComponentHwVersion, sub, 0);
        ParameterElement_writeU8(parameters, kParamComponentBootLoaderActive, sub, 0);
        CGenericSoftwareUpdater_removeComponent(me, i);
    }
}

// Builds the controller's record from its own parameters, so unlike a slave's record it needs no
// read over the line that could fail. Returns null when no record could be had.
CUpdateComponent* CGenericSoftwareUpdater_getUpdatableComponentForMaster(PlatformSoftwareUpdater* me) {
    CUpdateComponent* component = nextRecord(me, "CGenericSoftwareUpdater_getUpdatableComponentForMaster");
    if (component != nullptr) {
        CParameterManager* parameters = me->itsCParameterManager;
        const auto number = static_cast<std::uint8_t>(component->componentNumber);
        CUpdateComponent_setDeviceTypeZQ(component, ParameterElement_readU32(parameters, kParamDeviceTypeZQ));
        CUpdateComponent_setProductCode(component, ParameterElement_readU32(parameters, kParamProductCodeOwn));
        CUpdateComponent_setActSwVersion(component, ParameterElement_readU32(parameters, kParamSoftwareVersion));
        CUpdateComponent_setActBuildNumber(component, ParameterElement_readU32(parameters, kParamApplicationBuild));
        CUpdateComponent_setHwVersion(component, ParameterElement_readU32(parameters, kParamHardwareVersion));
        // The controller is always shown as ready for its update here, while a slave's value comes
        // from a bit of its status object.
        ParameterElement_writeU8(parameters, kParamComponentBootLoaderActive, number, 1);
        CUpdateComponent_setUpdateIndication(component, 0);
        // Node 0 with sub-index 0 marks the controller's record, since slaves have node ids from 1
        // and components from sub-index 1.
        CUpdateComponent_setNodeId(component, 0);
        CUpdateComponent_setSubIndex(component, 0);
        CGenericSoftwareUpdater_addComponent(me, component);
    }
    // Done on the failure path as well, so that the parameter agrees with componentCount whatever
    // nextRecord returned.
    publishCount(me);
    return component;
}

// A node that does not take part and a node whose count cannot be read both give 0, and the run
// then skips the node; only the second case is printed. With a count of 3 the run treats sub-index
// 1 as the DSP and sub-indexes 2 and 3 as logic.
std::uint8_t CGenericSoftwareUpdater_getNrOfUpdatableComponents(PlatformSoftwareUpdater* me, std::uint8_t nodeId) {
    std::uint8_t count = 0;
    if (reads().takesPart(me, nodeId) != 1) {
        return 0;
    }
    const int result = reads().readU8(me, nodeId, kObjComponentStatus, kStatusCountSubIndex, &count);
    if (result != 0) {
        std::printf("CGenericSoftwareUpdater_getNrOfUpdatableComponents failed (INSIDE): [nodeId = %i, result = %i]\n",
                    nodeId, result);
        std::fflush(stdout);
        return 0;
    }
    return count;
}

// Works in two stages: all five objects are read into locals, and a record is taken after that. A
// node that fails half way therefore uses up no component number and leaves no partly filled
// record behind.
CUpdateComponent* CGenericSoftwareUpdater_getUpdatableComponentForSlave(PlatformSoftwareUpdater* me,
                                                                        std::uint8_t nodeId, std::uint8_t subIndex) {
    if (reads().isSlave(me, nodeId) != 1) {
        publishCount(me);
        return nullptr;
    }
    // Every object first: a component with a value that cannot be read is
    // not updatable, so that no stale value can match a definition entry.
    std::uint32_t status = reads().nodeDeviceType(me, nodeId);
    std::uint32_t values[4] = {};
    // The order must match the use of values[0] to values[3] in the setters below: product code,
    // software version, build number, hardware version.
    const std::uint16_t objects[4] = {kObjComponentProductCode, kObjComponentSwVersion, kObjComponentBuildNumber,
                                      kObjComponentHwVersion};
    std::uint16_t failed = 0;
    int result = reads().readU32(me, nodeId, kObjComponentStatus, subIndex, &status);
    if (result != 0) {
        failed = kObjComponentStatus;
    }
    // Stops at the first failure, so failed names the object that broke the read and result still
    // holds its error. If the status could not be read, the loop does not start.
    for (int i = 0; i < 4 && failed == 0; ++i) {
        result = reads().readU32(me, nodeId, objects[i], subIndex, &values[i]);
        if (result != 0) {
            failed = objects[i];
        }
    }
    if (failed != 0) {
        std::printf("CGenericSoftwareUpdater_getUpdatableComponentForSlave failed (INSIDE): [object 0x%04X not read, "
                    "nodeId = %i, subIndex = %i, result = %i]\n",
                    static_cast<unsigned>(failed), nodeId, subIndex, result);
        std::fflush(stdout);
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorUpdatePrepareFailed, 0, nodeId);
        publishCount(me);
        return nullptr;
    }
    CUpdateComponent* component = nextRecord(me, "CGenericSoftwareUpdater_getUpdatableComponentForSlave");
    if (component != nullptr) {
        const auto number = static_cast<std::uint8_t>(component->componentNumber);
        // The status object carries two things: one bit tells whether the boot loader is active,
        // the rest is the device type. The bit goes to its own parameter and is masked out of the
        // device type, which would otherwise match no definition entry while the boot loader runs.
        ParameterElement_writeU8(me->itsCParameterManager, kParamComponentBootLoaderActive, number,
                                 (status & kBootLoaderActiveBit) != 0 ? 1 : 0);
        CUpdateComponent_setDeviceTypeZQ(component, status & ~kBootLoaderActiveBit);
        CUpdateComponent_setProductCode(component, values[0]);
        CUpdateComponent_setActSwVersion(component, values[1]);
        CUpdateComponent_setActBuildNumber(component, values[2]);
        CUpdateComponent_setHwVersion(component, values[3]);
        CUpdateComponent_setUpdateIndication(component, 0);
        CUpdateComponent_setNodeId(component, nodeId);
        CUpdateComponent_setSubIndex(component, subIndex);
        CGenericSoftwareUpdater_addComponent(me, component);
    }
    publishCount(me);
    return component;
}

// Returns 1 when a definition entry was found, even if no update is due; whether one is due stands
// in the update indication. On 0 the component is left as it was, with the indication 0 from its
// creation.
int CGenericSoftwareUpdater_updateComponentInformation(PlatformSoftwareUpdater* me, CUpdateComponent* component) {
    if (component == nullptr) {
        std::printf("CGenericSoftwareUpdater_updateComponentInformation failed (INSIDE): [ pComponent = NULL]\n");
        std::fflush(stdout);
        return 0;
    }
    const CUpdateDefinitionEntry* match = nullptr;
    // The first entry that fits wins, so with duplicates the order of the definition list decides.
    // Device type, product code and hardware version must all be equal; there is no match by
    // range.
    for (const CUpdateDefinitionEntry* entry : me->definitionList) {
        if (entry->deviceTypeZQ == component->deviceTypeZQ && entry->productCode == component->productCode &&
            entry->requestedHardwareVersion == component->hardwareVersion) {
            match = entry;
            break;
        }
    }
    if (match == nullptr) {
        std::printf("CGenericSoftwareUpdater_updateComponentInformation failed (INSIDE): [matching failed, "
                    "pComponent->deviceTypeZQ = %lx, pComponent->productCode = %lx, pComponent->hardwareVersion = "
                    "%lx]\n",
                    static_cast<unsigned long>(component->deviceTypeZQ),
                    static_cast<unsigned long>(component->productCode),
                    static_cast<unsigned long>(component->hardwareVersion));
        std::fflush(stdout);
        return 0;
    }
    CUpdateComponent_setNewSwVersion(component, match->newSoftwareVersion);
    CUpdateComponent_setTimeoutForErase(component, match->timeoutForErase);
    CUpdateComponent_setTimeoutForTransfer(component, match->timeoutForTransfer);
    CUpdateComponent_setDownloadFormat(component, match->downloadFormat);
    CUpdateComponent_setBlockSize(component, match->blockSize);
    CUpdateComponent_setFileName(component, match->fileName);
    // Equal versions without force need no update. With actual version 5: new 5 and force 0 gives
    // 0, new 5 and force 1 gives 1, new 6 gives 1, and new 4 gives 1 after a warning. The new
    // version is read back from the component, so it must have been set before this point.
    if (component->newSoftwareVersion == component->actualSoftwareVersion && match->forceUpdate == 0) {
        CUpdateComponent_setUpdateIndication(component, 0);
    } else {
        if (component->newSoftwareVersion < component->actualSoftwareVersion) {
            // A downgrade is a warning and no refusal: the component is still marked for update
            // below.
            CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorUpdateDowngrade, 0, 0);
        }
        CUpdateComponent_setUpdateIndication(component, 1);
    }
    return 1;
}

CUpdater* CGenericSoftwareUpdater_getLocalTarBzUpdater(PlatformSoftwareUpdater* me, CUpdateComponent* component) {
    // Refuses without a message. The caller tells the cases apart by the mark: a component not
    // marked is simply not due, while a marked one with another format counts as failed.
    if (component == nullptr || component->shallComponentBeeUpdated != 1 ||
        component->downloadFormat != eDownloadLocalTarBz) {
        return nullptr;
    }
    // Checked before the updater is created, so that nothing has to be destroyed when the list is
    // full. It also means takeSlot below cannot fail, and its result needs no test.
    if (me->numberOfLocalTarBzUpdaters >= kUpdaterSlots) {
        listFull("CGenericSoftwareUpdater_getLocalTarBzUpdater");
        return nullptr;
    }
    CLocalTarBzUpdater* updater = CLocalTarBzUpdater_Create();
    if (updater == nullptr) {
        return nullptr;
    }
    CUpdater* face = nullptr;
    takeSlot(me->localTarBzUpdaters, me->localTarBzInterfaces, &me->numberOfLocalTarBzUpdaters, updater,
             CUpdater_localTarBzSlots(), &face);
    // From here on the slot owns the updater, and releaseUpdaters destroys it. All settings come
    // before the register call, which works on the file name given here.
    CLocalTarBzUpdater_setItsCErrorHandler(updater, me->itsCErrorHandler);
    CLocalTarBzUpdater_setItsCUpdateProgress(updater, me->itsCUpdateProgress);
    CLocalTarBzUpdater_setFileName(updater, component->fileName);
    CLocalTarBzUpdater_setComponentNumber(updater, static_cast<std::uint8_t>(component->componentNumber));
    CLocalTarBzUpdater_setNewSoftwareVersion(updater, component->newSoftwareVersion);
    if (me->itsCUpdateProgress != nullptr) {
        CUpdateProgress_addSlaves(me->itsCUpdateProgress, 1);
    }
    CLocalTarBzUpdater_register(updater);
    // Must follow the registration, which adds this file to the tracker's total; called earlier,
    // it would publish the sum without this file.
    publishTotal(me);
    return face;
}

// Works like the LocalTarBz variant but prints a reason for each refusal and gives the updater the
// network manager and the node to reach. A component that is up to date also ends in a null here,
// which the run does not count as a failure.
CUpdater* CGenericSoftwareUpdater_getIntelHexUpdater(PlatformSoftwareUpdater* me, CUpdateComponent* component) {
    if (component == nullptr) {
        std::printf("CGenericSoftwareUpdater_getIntelHexUpdater (INSIDE): [pComponent=NULL]\n");
        std::fflush(stdout);
        return nullptr;
    }
    if (component->shallComponentBeeUpdated != 1) {
        std::printf("CGenericSoftwareUpdater_getIntelHexUpdater failed (INSIDE): [pComponent->shallComponentBeeUpdated "
                    "!= 1, pComponent->shallComponentBeeUpdated = %i]\n",
                    component->shallComponentBeeUpdated);
        std::fflush(stdout);
        return nullptr;
    }
    if (component->downloadFormat != eDownloadIntelHex) {
        std::printf("CGenericSoftwareUpdater_getIntelHexUpdater failed (INSIDE): [pComponent->downloadFormat != 2, "
                    "pComponent->downloadFormat = %i]\n",
                    component->downloadFormat);
        std::fflush(stdout);
        return nullptr;
    }
    // Slots are not given back between nodes, only when the lists are released at the start and
    // end of a run. The slot count therefore limits how many IntelHex components one run can
    // update, and a due component beyond it counts as failed.
    if (me->numberOfIntelHexUpdaters >= kUpdaterSlots) {
        listFull("CGenericSoftwareUpdater_getIntelHexUpdater");
        return nullptr;
    }
    CIntelHexUpdater* updater = CIntelHexUpdater_Create();
    if (updater == nullptr) {
        return nullptr;
    }
    CUpdater* face = nullptr;
    takeSlot(me->intelHexUpdaters, me->intelHexInterfaces, &me->numberOfIntelHexUpdaters, updater,
             CUpdater_intelHexSlots(), &face);
    CIntelHexUpdater_setItsCErrorHandler(updater, me->itsCErrorHandler);
    CIntelHexUpdater_setItsCCANopenNetworkManager(updater, me->itsCCANopenNetworkManager);
    CIntelHexUpdater_setItsCUpdateProgress(updater, me->itsCUpdateProgress);
    // Node id and sub-index pick the component on the slave; both timeouts come from the matched
    // definition entry, so updateComponentInformation must have succeeded first.
    CIntelHexUpdater_setNode(updater, component->nodeId, component->subIndex, component->timeoutForErase,
                             component->timeoutForTransfer);
    CIntelHexUpdater_setFileName(updater, component->fileName);
    CIntelHexUpdater_setComponentNumber(updater, static_cast<std::uint8_t>(component->componentNumber));
    CIntelHexUpdater_setNewSoftwareVersion(updater, component->newSoftwareVersion);
    if (me->itsCUpdateProgress != nullptr) {
        CUpdateProgress_addSlaves(me->itsCUpdateProgress, 1);
    }
    CIntelHexUpdater_register(updater);
    publishTotal(me);
    return face;
}

// Follows the same steps as the IntelHex variant, with its own list and the block size as an extra
// setting. The run calls it for the sub-indexes from 2 up, so a single node can take several
// slots.
CUpdater* CGenericSoftwareUpdater_getBinaryUpdater(PlatformSoftwareUpdater* me, CUpdateComponent* component) {
    if (component == nullptr) {
        std::printf("CGenericSoftwareUpdater_getBinaryUpdater (INSIDE): [pComponent=NULL]\n");
        std::fflush(stdout);
        return nullptr;
    }
    if (component->shallComponentBeeUpdated != 1) {
        std::printf("CGenericSoftwareUpdater_getBinaryUpdater failed (INSIDE): [pComponent->shallComponentBeeUpdated "
                    "!= 1, pComponent->shallComponentBeeUpdated = %i]\n",
                    component->shallComponentBeeUpdated);
        std::fflush(stdout);
        return nullptr;
    }
    if (component->downloadFormat != eDownloadBinary) {
        std::printf("CGenericSoftwareUpdater_getBinaryUpdater failed (INSIDE): [pComponent->downloadFormat != 1, "
                    "pComponent->downloadFormat = %i]\n",
                    component->downloadFormat);
        std::fflush(stdout);
        return nullptr;
    }
    if (me->numberOfBinaryUpdaters >= kUpdaterSlots) {
        listFull("CGenericSoftwareUpdater_getBinaryUpdater");
        return nullptr;
    }
    CBinaryUpdater* updater = CBinaryUpdater_Create();
    if (updater == nullptr) {
        return nullptr;
    }
    CUpdater* face = nullptr;
    takeSlot(me->binaryUpdaters, me->binaryInterfaces, &me->numberOfBinaryUpdaters, updater, CUpdater_binarySlots(),
             &face);
    CBinaryUpdater_setItsCErrorHandler(updater, me->itsCErrorHandler);
    CBinaryUpdater_setItsCCANopenNetworkManager(updater, me->itsCCANopenNetworkManager);
    CBinaryUpdater_setItsCUpdateProgress(updater, me->itsCUpdateProgress);
    CBinaryUpdater_setNode(updater, component->nodeId, component->subIndex, component->timeoutForErase,
                           component->timeoutForTransfer);
    // Comes from the definition entry like the timeouts, and must be set before the updater is
    // registered and run.
    CBinaryUpdater_setBlockSize(updater, component->blockSize);
    CBinaryUpdater_setFileName(updater, component->fileName);
    CBinaryUpdater_setComponentNumber(updater, static_cast<std::uint8_t>(component->componentNumber));
    CBinaryUpdater_setNewSoftwareVersion(updater, component->newSoftwareVersion);
    CBinaryUpdater_register(updater);
    publishTotal(me);
    return face;
}

// Ends the life of all updaters of a run, so no face handed out earlier may be used afterwards.
// The run calls it at its start, to clear what an earlier run left, and again after the tracker
// has been told to end.
void CGenericSoftwareUpdater_releaseUpdaters(PlatformSoftwareUpdater* me) {
    for (std::size_t i = 0; i < kUpdaterSlots; ++i) {
        // The loop covers all slots and not just the filled ones, so the Destroy functions are
        // also handed the null of an unused slot.
        CLocalTarBzUpdater_Destroy(me->localTarBzUpdaters[i]);
        CIntelHexUpdater_Destroy(me->intelHexUpdaters[i]);
        CBinaryUpdater_Destroy(me->binaryUpdaters[i]);
        me->localTarBzUpdaters[i] = nullptr;
        me->intelHexUpdaters[i] = nullptr;
        me->binaryUpdaters[i] = nullptr;
        // An interface holds a plain pointer to its updater, so it is cleared together with it.
        me->localTarBzInterfaces[i] = CUpdater{};
        me->intelHexInterfaces[i] = CUpdater{};
        me->binaryInterfaces[i] = CUpdater{};
    }
    // The counts are also the index of the next free slot; back at 0, the next run fills the lists
    // from the front.
    me->numberOfLocalTarBzUpdaters = 0;
    me->numberOfIntelHexUpdaters = 0;
    me->numberOfBinaryUpdaters = 0;
    // The run leaves this pointing at the last interface it used, which has just been cleared.
    me->itsCUpdater = nullptr;
}
