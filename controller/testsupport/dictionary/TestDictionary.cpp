/*
 * Turns table rows into parameters registered with a parameter manager. The row's segment choice
 * is resolved to one of the manager's storage segments, the parameter is built on it, and the
 * result is added under the row's index.
 */
#include "testsupport/dictionary/TestDictionary.h"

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
        // TestSegment::None ends here, so its parameter is built without a storage segment.
        return nullptr;
    }
}

}  // namespace

CParameter* testDictionaryMakeParameter(CParameterManager* manager, const TestDictionaryRow& row) {
    return testDictionaryMakeParameterIn(row, segmentOf(manager, row.segment));
}

std::uint16_t testDictionaryBuild(CParameterManager* manager, const std::vector<TestDictionaryRow>& rows,
                                  std::vector<CParameter*>* made) {
    std::uint16_t count = 0;
    for (const TestDictionaryRow& row : rows) {
        CParameter* parameter = testDictionaryMakeParameter(manager, row);
        if (parameter == nullptr) {
            // A failed row does not stop the table: of three rows with a bad second one, two are
            // registered and 2 is returned, which a test can compare with the number of rows.
            continue;
        }
        CParameterManager_addParameter(manager, row.index, parameter);
        if (made != nullptr) {
            // Appends without clearing, so several tables can share one list.
            made->push_back(parameter);
        }
        ++count;
    }
    return count;
}
