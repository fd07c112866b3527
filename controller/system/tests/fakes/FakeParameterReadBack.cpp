#include "FakeParameterReadBack.h"

#include <cstring>
#include <string>

#include "CDataType.h"
#include "CParameter.h"
#include "ParameterTypes.h"

namespace {

constexpr AccessLevel kInternalLevel = 9;

// Limits that take every value of the type.
bool typeRange(int dataType, const char** minimum, const char** maximum) {
    switch (dataType) {
    case SINT8: *minimum = "-128"; *maximum = "127"; return true;
    case SINT16: *minimum = "-32768"; *maximum = "32767"; return true;
    case SINT32: *minimum = "-2147483648"; *maximum = "2147483647"; return true;
    case UINT8: *minimum = "0"; *maximum = "255"; return true;
    case UINT16: *minimum = "0"; *maximum = "65535"; return true;
    case UINT32:
    case FILE_SIZE: *minimum = "0"; *maximum = "4294967295"; return true;
    case FLOAT32:
    case FLOAT64: *minimum = "-1e30"; *maximum = "1e30"; return true;
    default: return false;  // IND, TIME96 and VECTOR have no limits
    }
}

}  // namespace

CParameter* FakeParameterStore::add(std::uint16_t index, int dataType, const char* defaultValue) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = parameters.find(index);
    if (found != parameters.end()) {
        CParameter_Destroy(found->second);
        parameters.erase(found);
    }
    CParameter* parameter = CParameter_Create(index, dataType, 1);
    if (parameter == nullptr) {
        return nullptr;
    }
    const char* minimum = nullptr;
    const char* maximum = nullptr;
    const bool limited = typeRange(dataType, &minimum, &maximum);
    const std::string name = "HISTORY_TEST_" + std::to_string(index);
    std::uint8_t literal[kVectorSize] = {};
    const std::uint16_t size = CParameter_getElementSize(parameter);
    bool ok = CParameter_setAttributes(parameter, name.c_str(), eSetPoint, 1, 1, nullptr, 0, limited ? 2 : 0, 0, 0, 0,
                                       0, 0) == 0;
    if (ok && limited) {
        ok = CDataType_parseLiteral(dataType, minimum, literal) == 0 &&
             CParameter_addLimit(parameter, literal, size) == 0 &&
             CDataType_parseLiteral(dataType, maximum, literal) == 0 &&
             CParameter_addLimit(parameter, literal, size) == 0;
    }
    std::memset(literal, 0, sizeof literal);
    ok = ok && CDataType_parseLiteral(dataType, defaultValue, literal) == 0 &&
         CParameter_setDefault(parameter, literal, size) == 0 && CParameter_isIncomplete(parameter) == 0;
    if (!ok) {
        CParameter_Destroy(parameter);
        return nullptr;
    }
    parameters[index] = parameter;
    return parameter;
}

int FakeParameterStore::write(std::uint16_t index, std::uint8_t subindex, const void* value, std::uint16_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = parameters.find(index);
    if (found == parameters.end()) {
        return eParamUnknownIndex;
    }
    return CParameter_write(found->second, subindex, kInternalLevel, 0, value, size);
}

void FakeParameterStore::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : parameters) {
        CParameter_Destroy(entry.second);
    }
    parameters.clear();
    busyReads = 0;
    reads = 0;
}

FakeParameterStore& fakeParameterStore() {
    static FakeParameterStore store;
    return store;
}

CParameterManager* CParameterManager_getInstance(void) { return fakeParameterStore().handle(); }

CParameter* CParameterManager_findParameter(CParameterManager* me, std::uint16_t index) {
    auto* store = reinterpret_cast<FakeParameterStore*>(me);
    std::lock_guard<std::mutex> lock(store->mutex);
    auto found = store->parameters.find(index);
    return found == store->parameters.end() ? nullptr : found->second;
}

int CParameterManager_getValueInternal(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                       void* buffer, std::uint16_t length) {
    auto* store = reinterpret_cast<FakeParameterStore*>(me);
    std::lock_guard<std::mutex> lock(store->mutex);
    ++store->reads;
    if (index == 0) {
        return eParamIndexZero;
    }
    auto found = store->parameters.find(index);
    if (found == store->parameters.end()) {
        return eParamUnknownIndex;
    }
    if (store->busyReads > 0) {
        --store->busyReads;
        return eParamRemoteTimeout;
    }
    return CParameter_read(found->second, subindex, kInternalLevel, 0, buffer, length);
}
