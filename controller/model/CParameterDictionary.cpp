#include "model/CParameterDictionary.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/CDataType.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"

namespace {

std::atomic<const ParameterDictionarySource*> gSource{nullptr};

StorageSegment* segmentOf(CParameterManager* manager, ParameterSegment segment) {
    switch (segment) {
    case ParameterSegment::Flash:
        return CFileSegment_getStorageSegment(CParameterManager_getFlashSegment(manager));
    case ParameterSegment::Sram:
        return CFileSegment_getStorageSegment(CParameterManager_getSramSegment(manager));
    case ParameterSegment::PowerFail:
        return CFileSegment_getStorageSegment(CParameterManager_getPowerFailSegment(manager));
    case ParameterSegment::EepromRegion1:
        return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion1(manager));
    case ParameterSegment::EepromRegion2:
        return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion2(manager));
    case ParameterSegment::EepromRegion3:
        return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion3(manager));
    case ParameterSegment::None:
    default:
        return nullptr;
    }
}

// Parses a literal of the parameter's type and hands one element of it to
// add (CParameter_addLimit or CParameter_setDefault): true when both agree.
// The scratch element is zeroed first, so a time stamp's last four bytes
// stay 0.
bool applyLiteral(CParameter* parameter, const char* literal,
                  int (*add)(CParameter*, const void*, std::uint16_t)) {
    std::uint8_t element[kVectorSize] = {};
    return literal != nullptr && CDataType_parseLiteral(CParameter_getDataType(parameter), literal, element) == 0 &&
           add(parameter, element, CParameter_getElementSize(parameter)) == 0;
}

// Completes one freshly created parameter from its row: null when complete,
// else the name of the attribute that failed.
const char* complete(CParameter* parameter, CParameterManager* manager, const ParameterDefinition& row) {
    // Set at creation; checked first so that the report names them.
    if ((parameter->definitionFlags & kParamDefIndex) == 0) {
        return "index";
    }
    if ((parameter->definitionFlags & kParamDefDataType) == 0) {
        return "data type or element count";
    }
    CParameter_setSegment(parameter, segmentOf(manager, row.segment));
    const char* refused = "attributes";
    if (CParameter_setAttributes(parameter, row.name, row.kind, row.readLevel, row.writeLevel, row.mapping,
                                 row.remoteMode, row.limitCount, row.linkedIndex, row.writeLockMask,
                                 row.writableWithoutControl, row.alwaysNotify, row.recipeExcluded, &refused) != 0) {
        return refused;
    }
    // A process-image value has nowhere to come from without its mapping.
    if (row.remoteMode == eRemoteNetworkVariable && CParameter_hasRemoteMapping(parameter) == 0) {
        return "remote mode";
    }
    if (row.limitCount == 2) {
        if (!applyLiteral(parameter, row.minimum, CParameter_addLimit)) {
            return "minimum";
        }
        if (!applyLiteral(parameter, row.maximum, CParameter_addLimit)) {
            return "maximum";
        }
    }
    if (!applyLiteral(parameter, row.defaultValue, CParameter_setDefault)) {
        return "default";
    }
    if (CParameter_isIncomplete(parameter) != 0) {
        return "completeness";
    }
    return nullptr;
}

// ctrl_platform drops a row silently: its count and the parameter manager's
// warning at start tell.
void reportDropped(std::uint16_t index, const char* attribute) {
    if (CParameter_isPlatformVariant() != 0) {
        return;
    }
    std::printf("CParameterDictionary: Error: parameter %u dropped: %s\n", static_cast<unsigned>(index), attribute);
}

}  // namespace

void CParameterDictionary_setSource(const ParameterDictionarySource* source) {
    gSource.store(source, std::memory_order_release);
}

std::uint16_t CParameterDictionary_createParameters(CParameterManager* manager) {
    const ParameterDictionarySource* source = gSource.load(std::memory_order_acquire);
    return source != nullptr && source->createParameters != nullptr ? source->createParameters(manager) : 0;
}

std::uint16_t CParameterDictionary_build(CParameterManager* manager, const ParameterDefinition* rows,
                                         std::size_t count) {
    std::uint16_t registered = 0;
    if (manager == nullptr || rows == nullptr) {
        return registered;
    }
    // One allocation for all records; a dropped row's record stays unused.
    CParameterBlock* block = CParameterBlock_Create(count);
    for (std::size_t i = 0; i < count; ++i) {
        const ParameterDefinition& row = rows[i];
        if (row.index != 0 && CParameterManager_findParameter(manager, row.index) != nullptr) {
            reportDropped(row.index, "index already registered");
            continue;
        }
        CParameter* parameter = CParameter_CreateIn(block, row.index, row.dataType, row.elementCount);
        if (parameter == nullptr) {
            reportDropped(row.index, "no memory");
            continue;
        }
        const char* failed = complete(parameter, manager, row);
        if (failed != nullptr) {
            reportDropped(row.index, failed);
            CParameter_Destroy(parameter);
            continue;
        }
        CParameterManager_addParameter(manager, row.index, parameter);
        ++registered;
    }
    CParameterBlock_release(block);
    return registered;
}
