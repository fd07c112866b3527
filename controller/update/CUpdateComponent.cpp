/*
 * Keeps the data of one update component and mirrors the published part into the parameter
 * manager. Each publishing setter stores the value in the record first and then writes it to the
 * parameter element with the component's number, while the plain setters change the record alone.
 */
#include "update/CUpdateComponent.h"

#include "framework/FrameworkMemory.h"
#include "model/CParameterManager.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/UpdateDefs.h"

namespace {

// Writes four bytes to the element whose sub-index is the component number, so component 5 lands
// in sub-index 5 of the parameter.
void publish(CUpdateComponent* me, std::uint16_t index, std::uint32_t value) {
    CParameterManager_setValue(me->itsCParameterManager, index, static_cast<std::uint8_t>(me->componentNumber), &value,
                               sizeof value);
}

}  // namespace

CUpdateComponent* CUpdateComponent_Create(std::uint32_t componentNumber) {
    // Zero-filled memory leaves fileName null, so the first CUpdateComponent_setFileName has no
    // stray pointer to free.
    auto* me = static_cast<CUpdateComponent*>(frameworkAlloc(sizeof(CUpdateComponent)));
    if (me == nullptr) {
        return nullptr;
    }
    // The number serves as an 8-bit sub-index, so 257 would become 1 here.
    me->componentNumber = componentNumber & 0xFFu;
    me->itsCParameterManager = CParameterManager_getInstance();
    return me;
}

void CUpdateComponent_Destroy(CUpdateComponent* me) {
    if (me == nullptr) {
        return;
    }
    me->itsCParameterManager = nullptr;
    frameworkFree(me->fileName);
    frameworkFree(me);
}

void CUpdateComponent_setDeviceTypeZQ(CUpdateComponent* me, std::uint32_t value) {
    me->deviceTypeZQ = value;
    publish(me, kParamComponentDeviceTypeZQ, value);
}

void CUpdateComponent_setProductCode(CUpdateComponent* me, std::uint32_t value) {
    me->productCode = value;
    publish(me, kParamComponentProductCode, value);
}

void CUpdateComponent_setActSwVersion(CUpdateComponent* me, std::uint32_t value) {
    me->actualSoftwareVersion = value;
    publish(me, kParamComponentActSwVersion, value);
}

void CUpdateComponent_setNewSwVersion(CUpdateComponent* me, std::uint32_t value) {
    me->newSoftwareVersion = value;
    publish(me, kParamComponentNewSwVersion, value);
}

void CUpdateComponent_setActBuildNumber(CUpdateComponent* me, std::uint32_t value) {
    me->actualBuildNumber = value;
    publish(me, kParamComponentActBuildNumber, value);
}

void CUpdateComponent_setHwVersion(CUpdateComponent* me, std::uint32_t value) {
    me->hardwareVersion = value;
    publish(me, kParamComponentHwVersion, value);
}

// Bypasses publish: the value goes through the internal setter and is one byte long instead of
// four, so an observer of this parameter can call it without being run again.
void CUpdateComponent_setUpdateIndication(CUpdateComponent* me, std::uint8_t value) {
    me->shallComponentBeeUpdated = value;
    CParameterManager_setValueInternal(me->itsCParameterManager, kParamComponentUpdateIndication,
                                       static_cast<std::uint8_t>(me->componentNumber), &value, sizeof value);
}

void CUpdateComponent_setBlockSize(CUpdateComponent* me, std::uint16_t value) { me->blockSize = value; }
void CUpdateComponent_setDownloadFormat(CUpdateComponent* me, std::uint8_t value) { me->downloadFormat = value; }
void CUpdateComponent_setNodeId(CUpdateComponent* me, std::uint8_t value) { me->nodeId = value; }
void CUpdateComponent_setSubIndex(CUpdateComponent* me, std::uint8_t value) { me->subIndex = value; }
void CUpdateComponent_setTimeoutForErase(CUpdateComponent* me, std::uint16_t value) { me->timeoutForErase = value; }
void CUpdateComponent_setTimeoutForTransfer(CUpdateComponent* me, std::uint16_t value) {
    me->timeoutForTransfer = value;
}

// The old text is freed before the copy is made, so name must not point into it. When memory runs
// out the component is left without a name.
void CUpdateComponent_setFileName(CUpdateComponent* me, const char* name) {
    frameworkFree(me->fileName);
    me->fileName = updateCopyName(name, kUpdateFileNameMax);
}
