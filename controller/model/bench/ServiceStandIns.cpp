// The services the parameter manager links against, for a program without
// them: a dictionary of the manager's set commands and 34 set parameters
// (as many as the generator's sets hold). No error handler, interface
// manager, logging manager or CAN line is installed (model/ModelServices.h,
// model/CANopenAccess.h), so none is asked.

#include <string>
#include <vector>

#include "base/CDataType.h"
#include "model/CParameterDictionary.h"
#include "model/CParameterManager.h"
#include "model/ParameterTypes.h"

namespace {

constexpr ParameterSegment kNone = ParameterSegment::None;

// The rows, made once: the set commands' lists and 34 set parameters of
// three shapes. Columns as ParameterDefinition.
const std::vector<ParameterDefinition>& benchDictionary() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < 34; ++i) {
            list.push_back("P" + std::to_string(1000 + i));
        }
        return list;
    }();
    static const std::vector<ParameterDefinition> rows = [] {
        std::vector<ParameterDefinition> list = {
            {kParamDeviceType, UINT32, 1, kNone, "DEVICETYPE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0",
             "0xFFFFFFFF", "18"},
            {kParamProductCode, UINT32, 1, kNone, "PRODUCTCODE", eResult, 1, 6, nullptr, 0, 2, 0, 0, 0, 0, 1, "0",
             "0xFFFFFFFF", "4711"},
            {kParamParameterSetList, VECTOR, 10, kNone, "SETLIST", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 0, 1,
             nullptr, nullptr, "empty"},
            {kParamRecipeList, VECTOR, 10, kNone, "RECIPELIST", eResult, 1, 6, nullptr, 0, 0, 0, 0, 0, 0, 1, nullptr,
             nullptr, "empty"},
        };
        for (std::uint16_t i = 0; i < 34; ++i) {
            const std::uint16_t index = static_cast<std::uint16_t>(1000 + i);
            const char* name = names[i].c_str();
            if (i % 3 == 0) {
                list.push_back({index, UINT16, 1, kNone, name, eConfigurationParameter, 1, 2, nullptr, 0, 2, 0, 0, 0,
                                0, 1, "0", "60000", "5"});
            } else if (i % 3 == 1) {
                list.push_back({index, SINT32, 1, kNone, name, eSetPoint, 1, 3, nullptr, 0, 2, 0, 0, 0, 0, 1,
                                "-100000", "100000", "-5"});
            } else {
                list.push_back({index, UINT8, 4, kNone, name, eConfigurationParameter, 1, 1, nullptr, 0, 2, 0, 0, 0,
                                0, 1, "0", "255", "1"});
            }
        }
        return list;
    }();
    return rows;
}

}  // namespace

static std::uint16_t createTestParameters(CParameterManager* manager) {
    const std::vector<ParameterDefinition>& rows = benchDictionary();
    return CParameterDictionary_build(manager, rows.data(), rows.size());
}

// The dictionary of this program, installed when it starts.
static const ParameterDictionarySource kTestDictionary = {createTestParameters};
[[maybe_unused]] static const bool kTestDictionaryInstalled =
    (CParameterDictionary_setSource(&kTestDictionary), true);
