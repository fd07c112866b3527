// The update components: collection into parameters 30 to 38, matching with
// the update definition, the update-indication observer and the map.

#include <cstdio>
#include <new>

#include "base/ErrorNumbers.h"
#include "model/CParameterManager.h"
#include "model/ParameterElementValues.h"
#include "system/errors/CErrorHandler.h"
#include "update/CANopenNetworkDefs.h"
#include "update/CANopenNodeAccess.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/CUpdateComponent.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/UpdateDefs.h"

namespace {

using SubComponentValues = UpdateSubComponentValues;

// Each component owns one subindex in these parameters, equal to its component number, so clearing
// one sub leaves the values of the other components alone.
void clearComponentParameters(CParameterManager* parameters, std::uint8_t sub) {
    for (std::uint16_t index : {kParamComponentDeviceTypeZQ, kParamComponentProductCode, kParamComponentActSwVersion,
                                kParamComponentNewSwVersion, kParamComponentActBuildNumber, kParamComponentHwVersion}) {
        ParameterElement_writeU32(parameters, index, sub, 0);
    }
    // 35 internally: clearing it is no user's choice for the observer to hear
    const std::uint8_t zero = 0;
    CParameterManager_setValueInternal(parameters, kParamComponentUpdateIndication, sub, &zero, sizeof zero);
    ParameterElement_writeU8(parameters, kParamComponentBootLoaderActive, sub, 0);
}

// Reads all objects of every sub-component of the slave, each value fresh.
// False at the first read that fails: the slave is then left out whole.
bool readSlave(CSdoClient* client, std::vector<SubComponentValues>* out, std::uint8_t* failedSub,
               std::uint16_t* failedIndex) {
    std::uint8_t count = 0;
    *failedSub = 0;
    *failedIndex = kObjComponentStatus;
    // The count is read from sub 0 of the status object. The failure outputs are preset to that
    // object and sub 0, so a missing client is reported in the same way as a failed count read.
    if (client == nullptr || CANopenNode_readU8(client, kObjComponentStatus, 0, &count) != 0) {
        return false;
    }
    // With a count of 255 the 8-bit j wraps from 255 to 0, which would still be <= count; the test
    // for 0 ends the loop there. A count of 0 gives an empty list and still counts as success.
    for (std::uint8_t j = 1; j <= count && j != 0; ++j) {
        SubComponentValues values{};
        const struct {
            std::uint16_t index;
            std::uint32_t* field;
        } reads[] = {{kObjComponentStatus, &values.status},
                     {kObjComponentProductCode, &values.productCode},
                     {kObjComponentSwVersion, &values.softwareVersion},
                     {kObjComponentBuildNumber, &values.buildNumber},
                     {kObjComponentHwVersion, &values.hardwareVersion}};
        for (const auto& read : reads) {
            std::uint32_t value = 0;
            if (CANopenNode_readU32(client, read.index, j, &value) != 0) {
                *failedSub = j;
                *failedIndex = read.index;
                // Sub-components read before the failure stay in out, so the caller must not use
                // the list after false; collectComponents drops it and goes on to the next node.
                return false;
            }
            *read.field = value;
        }
        out->push_back(values);
    }
    return true;
}

// Describes the controller itself from its own parameters, with no SDO access. If the component
// cannot be created the count is 0, and the first slave sub-component then takes number 1.
void addController(CGenericSoftwareUpdater* me) {
    CUpdateComponent* component = CUpdateComponent_Create(kControllerComponent);
    if (component == nullptr) {
        me->componentCount = 0;
        return;
    }
    me->componentCount = 1;
    CParameterManager* parameters = me->itsCParameterManager;
    CUpdateComponent_setDeviceTypeZQ(component, ParameterElement_readU32(parameters, kParamDeviceTypeZQ));
    CUpdateComponent_setProductCode(component, ParameterElement_readU32(parameters, kParamProductCodeOwn));
    CUpdateComponent_setActSwVersion(component, ParameterElement_readU32(parameters, kParamSoftwareVersion));
    CUpdateComponent_setActBuildNumber(component, ParameterElement_readU32(parameters, kParamApplicationBuild));
    CUpdateComponent_setHwVersion(component, ParameterElement_readU32(parameters, kParamHardwareVersion));
    ParameterElement_writeU8(parameters, kParamComponentBootLoaderActive, kControllerComponent, 1);
    CUpdateComponent_setUpdateIndication(component, 0);
    // Node 0 and sub-index 0 mark the controller: slave nodes are scanned from 1 and their
    // sub-indexes also begin at 1, so neither value can belong to a slave's component.
    CUpdateComponent_setNodeId(component, 0);
    CUpdateComponent_setSubIndex(component, 0);
    // Entered in the map last, so that a lookup by number cannot return a component whose values
    // are still being set.
    CGenericSoftwareUpdater_addComponent(me, component);
}

}  // namespace

// Numbers the sub-components on from componentCount and hands each to the map. The result counts
// those refused for lack of room, not those whose creation failed.
int CGenericSoftwareUpdater_addSlaveComponents(CGenericSoftwareUpdater* me, std::uint8_t nodeId,
                                               const UpdateSubComponentValues* subs, std::size_t count) {
    int leftOut = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Goes on instead of leaving the loop so that each refused one is counted: with three
        // places free and five sub-components, three are added and 2 is returned.
        if (me->componentCount >= kMaxComponents) {
            ++leftOut;
            continue;
        }
        const std::uint32_t number = me->componentCount + 1;
        CUpdateComponent* component = CUpdateComponent_Create(number);
        if (component == nullptr) {
            continue;  // left out, the numbering goes on without it
        }
        // The count moves only once the component exists, so a failed creation leaves no gap. With
        // a count of 1 and the second of three failing, the first and third get numbers 2 and 3
        // but keep sub-indexes 1 and 3.
        me->componentCount = number;
        const SubComponentValues& values = subs[i];
        ParameterElement_writeU8(me->itsCParameterManager, kParamComponentBootLoaderActive,
                                 static_cast<std::uint8_t>(number),
                                 (values.status & kBootLoaderActiveBit) != 0 ? 1 : 0);
        // The status word carries the device type and the boot-loader bit together. The bit has to
        // be masked out, or a slave in its boot loader would not equal the definition's device
        // type in updateComponentInformation.
        CUpdateComponent_setDeviceTypeZQ(component, values.status & ~kBootLoaderActiveBit);
        CUpdateComponent_setProductCode(component, values.productCode);
        CUpdateComponent_setActSwVersion(component, values.softwareVersion);
        CUpdateComponent_setActBuildNumber(component, values.buildNumber);
        CUpdateComponent_setHwVersion(component, values.hardwareVersion);
        CUpdateComponent_setUpdateIndication(component, 0);
        CUpdateComponent_setNodeId(component, nodeId);
        CUpdateComponent_setSubIndex(component, static_cast<std::uint8_t>(i + 1));
        CGenericSoftwareUpdater_addComponent(me, component);
    }
    return leftOut;
}

// Clears the list without destroying its entries, so it must hold none when this is called;
// clearComponentList is what frees them. The result is 1 when the observer was registered,
// otherwise 0.
int CGenericSoftwareUpdater_initUpdateData(CGenericSoftwareUpdater* me, bool takeNetworkManager) {
    me->definitionList.clear();
    me->integrationLevel = 0;
    me->systemDeviceTypeZQ = 0;
    me->systemProductCode = 0;
    me->hasIntegrationLevel = 0;
    me->hasSystemDeviceTypeZQ = 0;
    me->hasSystemProductCode = 0;
    me->updateInformationFlags = kUpdateHeaderFlagsPreset;
    me->componentCount = 0;
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCErrorHandler = CErrorHandler_getInstance();
    // While the manager is null, collectComponents skips the node scan and finds the controller
    // alone.
    me->itsCCANopenNetworkManager = takeNetworkManager ? CCANopenNetworkManager_getInstanceOfLine1() : nullptr;
    return CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamComponentUpdateIndication, me,
                                                  CGenericSoftwareUpdater_updateIndicationCallback) == 0
               ? 1
               : 0;
}

void CGenericSoftwareUpdater_cleanupUpdateData(CGenericSoftwareUpdater* me) {
    CGenericSoftwareUpdater_clearComponentList(me);
    std::map<std::uint32_t, CUpdateComponent*> components;
    {
        std::lock_guard<std::mutex> guard(me->componentLock);
        // The swap empties the shared map under the lock, and the components are destroyed after
        // it is released. An observer call arriving meanwhile finds no component and returns 1.
        components.swap(me->components);
    }
    for (auto& entry : components) {
        CUpdateComponent_Destroy(entry.second);
    }
}

// The lock covers the lookup and not the use of the result: the pointer is valid until the
// component is replaced, removed or cleaned up.
CUpdateComponent* CGenericSoftwareUpdater_getComponent(CGenericSoftwareUpdater* me, std::uint32_t number) {
    std::lock_guard<std::mutex> guard(me->componentLock);
    // Only the low 8 bits count, matching the width of a parameter subindex: 0x102 finds component
    // 2.
    auto found = me->components.find(number & 0xFFu);
    return found == me->components.end() ? nullptr : found->second;
}

// Takes ownership of the component. One already stored under the same number is replaced and
// destroyed, outside the lock.
void CGenericSoftwareUpdater_addComponent(CGenericSoftwareUpdater* me, CUpdateComponent* component) {
    if (component == nullptr) {
        return;
    }
    CUpdateComponent* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(me->componentLock);
        CUpdateComponent*& slot = me->components[component->componentNumber];
        // Adding the component that already sits in the slot must not destroy it, so old is then
        // null. It is also null for a new number, for which the map creates an empty slot.
        old = slot != component ? slot : nullptr;
        slot = component;
    }
    CUpdateComponent_Destroy(old);
}

void CGenericSoftwareUpdater_removeComponent(CGenericSoftwareUpdater* me, std::uint32_t number) {
    CUpdateComponent* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(me->componentLock);
        auto found = me->components.find(number & 0xFFu);
        if (found == me->components.end()) {
            return;
        }
        old = found->second;
        me->components.erase(found);
    }
    CUpdateComponent_Destroy(old);
}

// Rebuilds the whole component list: old values and components go first, then the controller is
// added, then the slaves in order of node id. The published count is 0 during the work and gets
// its final value at the end, when the component parameters are filled. Returns the number of
// sub-components that found no room.
int CGenericSoftwareUpdater_collectComponents(CGenericSoftwareUpdater* me) {
    CParameterManager* parameters = me->itsCParameterManager;
    ParameterElement_writeU32(parameters, kParamTotalDownloadAmount, 1, 0);
    ParameterElement_writeU32(parameters, kParamCurrentDownloadAmount, 1, 0);
    me->componentCount = 0;
    ParameterElement_writeU8(parameters, kParamComponentCount, 1, 0);
    // Runs over all possible numbers and not just the last count, so that a shorter list leaves
    // nothing behind from a longer one.
    for (std::uint32_t i = 1; i <= kMaxComponents; ++i) {
        clearComponentParameters(parameters, static_cast<std::uint8_t>(i));
        CGenericSoftwareUpdater_removeComponent(me, i);
    }
    addController(me);
    int leftOut = 0;
    for (int id = 1; id <= kHighestNodeId && me->itsCCANopenNetworkManager != nullptr; ++id) {
        const auto nodeId = static_cast<std::uint8_t>(id);
        CCANopenSlaveNode* slave = CCANopenNetworkManager_getSlaveNode(me->itsCCANopenNetworkManager, nodeId);
        // Nodes that are unknown, or whose update flag is not exactly 1, are passed over before
        // any SDO read is made.
        if (slave == nullptr || CCANopenSlaveNode_getUpdateFlag(slave) != 1) {
            continue;
        }
        std::vector<SubComponentValues> subs;
        std::uint8_t failedSub = 0;
        std::uint16_t failedIndex = 0;
        if (!readSlave(CCANopenNetworkManager_getSdoClient(me->itsCCANopenNetworkManager, nodeId), &subs, &failedSub,
                       &failedIndex)) {
            std::printf("CGenericSoftwareUpdater: node %u left out of the components: object 0x%04X sub %u not read\n",
                        static_cast<unsigned>(nodeId), static_cast<unsigned>(failedIndex),
                        static_cast<unsigned>(failedSub));
            // One unreadable slave does not stop the collection. It takes no component numbers and
            // is not part of the returned count.
            continue;
        }
        leftOut += CGenericSoftwareUpdater_addSlaveComponents(me, nodeId, subs.data(), subs.size());
    }
    if (leftOut > 0) {
        std::printf("CGenericSoftwareUpdater: %d sub-components left out: at most %u components\n", leftOut,
                    static_cast<unsigned>(kMaxComponents));
    }
    ParameterElement_writeU8(parameters, kParamComponentCount, 1, static_cast<std::uint8_t>(me->componentCount));
    return leftOut;
}

// Matches each collected component with the definition and decides which are to be updated. Needs
// both the component list and the definition list filled beforehand; a component without a
// matching entry keeps its values.
void CGenericSoftwareUpdater_updateComponentInformation(CGenericSoftwareUpdater* me) {
    bool downgrade = false;
    for (std::uint32_t number = 1; number <= me->componentCount; ++number) {
        CUpdateComponent* component = CGenericSoftwareUpdater_getComponent(me, number);
        if (component == nullptr) {
            continue;
        }
        const CUpdateDefinitionEntry* match = nullptr;
        for (const CUpdateDefinitionEntry* entry : me->definitionList) {
            // Device type, product code and hardware version must all be equal. The first such
            // entry wins, so a later duplicate in the definition has no effect.
            if (entry->deviceTypeZQ == component->deviceTypeZQ && entry->productCode == component->productCode &&
                entry->requestedHardwareVersion == component->hardwareVersion) {
                match = entry;
                break;
            }
        }
        if (match == nullptr) {
            continue;
        }
        CUpdateComponent_setNewSwVersion(component, match->newSoftwareVersion);
        CUpdateComponent_setTimeoutForErase(component, match->timeoutForErase);
        CUpdateComponent_setTimeoutForTransfer(component, match->timeoutForTransfer);
        CUpdateComponent_setDownloadFormat(component, match->downloadFormat);
        CUpdateComponent_setBlockSize(component, match->blockSize);
        CUpdateComponent_setFileName(component, match->fileName);
        // With actual version 5, a new version 4 is a downgrade even when forced, 6 sets the
        // indication, and 5 sets it only with forceUpdate 1; otherwise the indication stays as it
        // was.
        if (match->newSoftwareVersion < component->actualSoftwareVersion) {
            CUpdateComponent_setUpdateIndication(component, 0);
            downgrade = true;
        } else if (match->newSoftwareVersion > component->actualSoftwareVersion || match->forceUpdate == 1) {
            CUpdateComponent_setUpdateIndication(component, 1);
        }
    }
    // A single downgrade withdraws the indication from all components, which takes a second pass
    // because others may already have been set to 1. The new versions, file names and timeouts
    // taken from the definition stay, and the error is reported once, however many downgrades
    // there were.
    if (downgrade) {
        for (std::uint32_t number = 1; number <= me->componentCount; ++number) {
            CUpdateComponent* component = CGenericSoftwareUpdater_getComponent(me, number);
            if (component != nullptr) {
                CUpdateComponent_setUpdateIndication(component, 0);
            }
        }
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassInformation, kErrorUpdateDowngrade, 0, 0);
    }
}

// Carries a write to the update-indication parameter over to the component whose number is the
// subindex. The context is the updater given at registration in initUpdateData. Returns 0 when a
// component took the value and 1 when there was none to take it.
int CGenericSoftwareUpdater_updateIndicationCallback(void* context, std::uint16_t /*index*/, std::uint8_t subindex,
                                                     void* value, AccessLevel /*level*/,
                                                     std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CGenericSoftwareUpdater*>(context);
    if (me == nullptr || value == nullptr) {
        return 1;
    }
    // Held until the indication is set, so that the component cannot be destroyed by a removal or
    // replacement in another thread. The mutex is not recursive: nothing called under it may come
    // back to a function here that locks it.
    std::lock_guard<std::mutex> guard(me->componentLock);
    auto found = me->components.find(subindex);
    if (found == me->components.end()) {
        return 1;
    }
    CUpdateComponent_setUpdateIndication(found->second, *static_cast<const std::uint8_t*>(value));
    return 0;
}
