/*
 * Replaces the parameter manager's look-up and read functions with a table of real parameters, one
 * slot per index. benchAddParameter fills a slot, and the find and read functions then go to it
 * directly, so parameters have to be added before the code being measured asks for them.
 */
#include "ParameterStandIns.h"

#include <array>
#include <atomic>
#include <string>

#include "base/CDataType.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "model/ParameterTypes.h"
#include "testsupport/dictionary/TestDictionary.h"

namespace {

// Index -> parameter, filled before the figures are taken.
std::array<std::atomic<CParameter*>, 65536>& parameterMap() {
    // A 16-bit index can't leave the 65536 slots, so no range check is needed. A slot is null
    // until a parameter is stored.
    static std::array<std::atomic<CParameter*>, 65536> map{};
    return map;
}

int gManagerHandle;

}  // namespace

bool benchAddParameter(std::uint16_t index, std::uint32_t value) {
    const std::string defaultValue = std::to_string(value);
    const TestDictionaryRow row{index, "BENCH", UINT32, 1, TestSegment::None, eSetPoint, 1, 1, "0", "4294967295",
                                defaultValue.c_str(), 0, 0};
    CParameter* parameter = testDictionaryMakeParameterIn(row, nullptr);
    if (parameter == nullptr) {
        return false;
    }
    parameterMap()[index].store(parameter);
    return true;
}

// The address serves as a non-null handle only and must not be dereferenced; the functions below
// ignore it.
CParameterManager* CParameterManager_getInstance(void) { return reinterpret_cast<CParameterManager*>(&gManagerHandle); }

CParameter* CParameterManager_findParameter(CParameterManager*, std::uint16_t index) {
    return parameterMap()[index].load();
}

int CParameterManager_getValueInternal(CParameterManager*, std::uint16_t index, std::uint8_t subindex, void* buffer,
                                       std::uint16_t length) {
    // Index 0 is refused before the look-up, so it gets a different code from an empty slot.
    if (index == 0) {
        return eParamIndexZero;
    }
    CParameter* parameter = parameterMap()[index].load();
    if (parameter == nullptr) {
        return eParamUnknownIndex;
    }
    return CParameter_read(parameter, subindex, kAccessLevelInternal, kInternalInterfaceId, buffer, length);
}

// The parameters are never bound to a CANopen line here: no CANopen
// operations are installed (model/CANopenAccess.h).
