/*
 * Answers the calls parameters make to their manager from the plain fields of a
 * FakeParameterManager. install() registers one constant table for all parameters, while adopt()
 * decides which fake a parameter belongs to; each function gets that fake back by casting the
 * handle it receives. Tests therefore need both calls before a parameter reaches a fake.
 */
#include "FakeParameterManager.h"

namespace {

FakeParameterManager* asFake(CParameterManager* me) { return reinterpret_cast<FakeParameterManager*>(me); }

std::uint8_t getWriteProtectFlags(CParameterManager* me) { return asFake(me)->writeProtectFlags; }

std::uint16_t getLogActivationFlags(CParameterManager* me) { return asFake(me)->logActivationFlags; }

int isRemoteAccessEnabled(CParameterManager* me) { return asFake(me)->remoteAccessEnabled; }

int getValueInternal(CParameterManager* me, std::uint16_t index, std::uint8_t subindex, void* buffer,
                     std::uint16_t length) {
    FakeParameterManager* manager = asFake(me);
    // Counted before the checks, so refused reads of index 0 or an unknown index count too.
    ++manager->internalReads;
    if (index == 0) {
        return eParamIndexZero;
    }
    auto found = manager->parameters.find(index);
    if (found == manager->parameters.end()) {
        return eParamUnknownIndex;
    }
    return CParameter_read(found->second, subindex, kAccessLevelInternal, kInternalInterfaceId, buffer, length);
}

void removeParameter(CParameterManager* me, std::uint16_t index, CParameter* parameter) {
    FakeParameterManager* manager = asFake(me);
    auto found = manager->parameters.find(index);
    // The pointer must match as well: an older parameter leaving must not remove a newer one
    // adopted under its index.
    if (found != manager->parameters.end() && found->second == parameter) {
        manager->parameters.erase(found);
    }
}

const ParameterManagerInterface kInterface = {
    getWriteProtectFlags, getLogActivationFlags, isRemoteAccessEnabled, getValueInternal, removeParameter,
};

}  // namespace

void FakeParameterManager::adopt(CParameter* parameter) {
    CParameter_setItsParameterManager(parameter, handle());
    parameters[CParameter_getIndex(parameter)] = parameter;
}

void FakeParameterManager::install() { CParameter_setManagerInterface(&kInterface); }

void FakeParameterManager::uninstall() { CParameter_setManagerInterface(nullptr); }
