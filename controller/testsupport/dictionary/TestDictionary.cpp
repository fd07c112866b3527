#include "testsupport/dictionary/TestDictionary.h"

#include <cstring>

#include "base/CDataType.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"

namespace {

StorageSegment* segmentOf(CParameterManager* manager, TestSegment segment) {
    switch (segment) {
    case TestSegment::PowerFail:
        return CFileSegment_getStorageSegment(CParameterManager_getPowerFailSegment(manager));
    case TestSegment::Sram:
        return CFileSegment_getStorageSegment(CParameterManager_getSramSegment(manager));
    case TestSegment::Flash:
        return CFileSegment_getStorageSegment(CParameterManager_getFlashSegment(manager));
    case TestSegment::EepromRegion1:
        return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion1(manager));
    case TestSegment::EepromRegion2:
        return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion2(manager));
    case TestSegment::EepromRegion3:
        return CEepromSegment_getStorageSegment(CParameterManager_getEepromRegion3(manager));
    default:
        return nullptr;
    }
}

// 0, or 1 when a step failed.
int build(CParameter* parameter, CParameterManager* manager, const TestDictionaryRow& row) {
    CParameter_setSegment(parameter, segmentOf(manager, row.segment));
    const int limitCount = row.minimum != nullptr ? 2 : 0;
    if (CParameter_setAttributes(parameter, row.name, row.kind, row.readLevel, row.writeLevel, row.mapping,
                                 row.remoteMode, limitCount, row.linked, row.writeLockMask,
                                 row.writableWithoutControl, row.alwaysNotify, row.recipeExcluded) != 0) {
        return 1;
    }
    std::uint8_t value[kVectorSize] = {};
    const std::uint16_t size = CParameter_getElementSize(parameter);
    if (limitCount == 2) {
        if (CDataType_parseLiteral(row.type, row.minimum, value) != 0 ||
            CParameter_addLimit(parameter, value, size) != 0 ||
            CDataType_parseLiteral(row.type, row.maximum, value) != 0 ||
            CParameter_addLimit(parameter, value, size) != 0) {
            return 1;
        }
    }
    std::memset(value, 0, sizeof value);
    if (CDataType_parseLiteral(row.type, row.defaultValue, value) != 0) {
        return 1;
    }
    return CParameter_setDefault(parameter, value, size);
}

}  // namespace

CParameter* testDictionaryMakeParameter(CParameterManager* manager, const TestDictionaryRow& row) {
    CParameter* parameter = CParameter_Create(row.index, row.type, row.count);
    if (parameter == nullptr) {
        return nullptr;
    }
    if (build(parameter, manager, row) != 0 || CParameter_isIncomplete(parameter) != 0) {
        CParameter_Destroy(parameter);
        return nullptr;
    }
    return parameter;
}

std::uint16_t testDictionaryBuild(CParameterManager* manager, const std::vector<TestDictionaryRow>& rows,
                                  std::vector<CParameter*>* made) {
    std::uint16_t count = 0;
    for (const TestDictionaryRow& row : rows) {
        CParameter* parameter = testDictionaryMakeParameter(manager, row);
        if (parameter == nullptr) {
            continue;
        }
        CParameterManager_addParameter(manager, row.index, parameter);
        if (made != nullptr) {
            made->push_back(parameter);
        }
        ++count;
    }
    return count;
}
