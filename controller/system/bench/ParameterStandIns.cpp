#include "ParameterStandIns.h"

#include <array>
#include <atomic>

#include "base/CDataType.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "model/ParameterTypes.h"

namespace {

// Index -> parameter, filled before the figures are taken.
std::array<std::atomic<CParameter*>, 65536>& parameterMap() {
    static std::array<std::atomic<CParameter*>, 65536> map{};
    return map;
}

int gManagerHandle;

}  // namespace

bool benchAddParameter(std::uint16_t index, std::uint32_t value) {
    CParameter* parameter = CParameter_Create(index, UINT32, 1);
    if (parameter == nullptr) {
        return false;
    }
    std::uint8_t literal[4] = {};
    bool ok = CParameter_setAttributes(parameter, "BENCH", eSetPoint, 1, 1, nullptr, 0, 2, 0, 0, 0, 0, 0) == 0 &&
              CDataType_parseLiteral(UINT32, "0", literal) == 0 && CParameter_addLimit(parameter, literal, 4) == 0 &&
              CDataType_parseLiteral(UINT32, "4294967295", literal) == 0 &&
              CParameter_addLimit(parameter, literal, 4) == 0 && CParameter_setDefault(parameter, &value, 4) == 0 &&
              CParameter_isIncomplete(parameter) == 0;
    if (!ok) {
        CParameter_Destroy(parameter);
        return false;
    }
    parameterMap()[index].store(parameter);
    return true;
}

CParameterManager* CParameterManager_getInstance(void) { return reinterpret_cast<CParameterManager*>(&gManagerHandle); }

CParameter* CParameterManager_findParameter(CParameterManager*, std::uint16_t index) {
    return parameterMap()[index].load();
}

int CParameterManager_getValueInternal(CParameterManager*, std::uint16_t index, std::uint8_t subindex, void* buffer,
                                       std::uint16_t length) {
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
