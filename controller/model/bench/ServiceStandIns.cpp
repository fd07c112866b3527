// The services the parameter manager links against, for a program without
// them: a dictionary of the manager's set commands and 34 set parameters
// (as many as the generator's sets hold). No error handler, interface
// manager, logging manager or CAN line is installed (model/ModelServices.h,
// model/CANopenAccess.h), so none is asked.

#include <cstdio>
#include <cstring>

#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"

namespace {

CParameter* make(std::uint16_t index, int type, int count, int kind, AccessLevel writeLevel, const char* minimum,
                 const char* maximum, const char* defaultValue) {
    CParameter* parameter = CParameter_Create(index, type, count);
    char name[16];
    std::snprintf(name, sizeof name, "P%u", index);
    const int limits = minimum != nullptr ? 2 : 0;
    CParameter_setAttributes(parameter, name, kind, 1, writeLevel, nullptr, 0, limits, 0, 0, 0, 0, 1);
    std::uint8_t literal[kVectorSize] = {};
    const std::uint16_t size = CParameter_getElementSize(parameter);
    if (limits == 2) {
        CDataType_parseLiteral(type, minimum, literal);
        CParameter_addLimit(parameter, literal, size);
        CDataType_parseLiteral(type, maximum, literal);
        CParameter_addLimit(parameter, literal, size);
    }
    std::memset(literal, 0, sizeof literal);
    CDataType_parseLiteral(type, defaultValue, literal);
    CParameter_setDefault(parameter, literal, size);
    return parameter;
}

}  // namespace

std::uint16_t CParameterDictionary_createParameters(CParameterManager* manager) {
    std::uint16_t count = 0;
    auto add = [&](CParameter* parameter) {
        if (CParameter_isIncomplete(parameter) != 0) {
            CParameter_Destroy(parameter);
            return;
        }
        CParameterManager_addParameter(manager, CParameter_getIndex(parameter), parameter);
        ++count;
    };
    add(make(kParamDeviceType, UINT32, 1, eResult, 6, "0", "0xFFFFFFFF", "18"));
    add(make(kParamProductCode, UINT32, 1, eResult, 6, "0", "0xFFFFFFFF", "4711"));
    add(make(kParamParameterSetList, VECTOR, 10, eResult, 6, nullptr, nullptr, "empty"));
    add(make(kParamRecipeList, VECTOR, 10, eResult, 6, nullptr, nullptr, "empty"));
    for (std::uint16_t i = 0; i < 34; ++i) {
        const std::uint16_t index = static_cast<std::uint16_t>(1000 + i);
        if (i % 3 == 0) {
            add(make(index, UINT16, 1, eConfigurationParameter, 2, "0", "60000", "5"));
        } else if (i % 3 == 1) {
            add(make(index, SINT32, 1, eSetPoint, 3, "-100000", "100000", "-5"));
        } else {
            add(make(index, UINT8, 4, eConfigurationParameter, 1, "0", "255", "1"));
        }
    }
    return count;
}
