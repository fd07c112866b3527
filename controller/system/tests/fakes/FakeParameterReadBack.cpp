/*
 * Keeps CParameter objects in a map by index and answers the CParameterManager calls from that
 * map, so that code under test reads and writes complete parameters. The manager handle is the
 * store's own address: getInstance casts it one way, and the other manager calls cast it back. The
 * store's mutex guards the map and the read counters. Writes that run observers first look the
 * parameter up under the lock and then work without it, because an observer may call back into the
 * store. Parameters are added first, and the pointers handed out stay valid until a reset or a new
 * add of the same index.
 */
#include "FakeParameterReadBack.h"

#include <cstring>
#include <string>

#include "base/CDataType.h"
#include "model/CParameter.h"
#include "model/ParameterTypes.h"

namespace {

constexpr AccessLevel kInternalLevel = 9;

// Limits that take every value of the type.
bool typeRange(int dataType, const char** minimum, const char** maximum) {
    // On false both pointers stay as they were, so the caller must check the result before it
    // parses either literal.
    switch (dataType) {
    case SINT8: *minimum = "-128"; *maximum = "127"; return true;
    case SINT16: *minimum = "-32768"; *maximum = "32767"; return true;
    case SINT32: *minimum = "-2147483648"; *maximum = "2147483647"; return true;
    case UINT8: *minimum = "0"; *maximum = "255"; return true;
    case UINT16: *minimum = "0"; *maximum = "65535"; return true;
    case UINT32:
    case FILE_SIZE: *minimum = "0"; *maximum = "4294967295"; return true;
    case FLOAT32:
    // Both float types share this range, which is narrower than either type can hold; a test that
    // needs larger values gives its own limits in the definition.
    case FLOAT64: *minimum = "-1e30"; *maximum = "1e30"; return true;
    default: return false;  // IND, TIME96 and VECTOR have no limits
    }
}

}  // namespace

// Fills only index, type and default; the other fields keep the definition's initial values, so
// the parameter has one element and level 1 for reading and writing.
CParameter* FakeParameterStore::add(std::uint16_t index, int dataType, const char* defaultValue) {
    FakeParameterDefinition definition{index, dataType};
    definition.defaultValue = defaultValue;
    return add(definition);
}

// Builds the parameter completely before it enters the map, so a failed build leaves no entry at
// the index.
CParameter* FakeParameterStore::add(const FakeParameterDefinition& definition) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = parameters.find(definition.index);
    // An index added twice replaces the first parameter. The old one is destroyed before the new
    // one is built, so it is gone even if the build then fails, and pointers to it must no longer
    // be used.
    if (found != parameters.end()) {
        CParameter_Destroy(found->second);
        parameters.erase(found);
    }
    CParameter* parameter = CParameter_Create(definition.index, definition.dataType, definition.count);
    if (parameter == nullptr) {
        return nullptr;
    }
    const char* minimum = nullptr;
    const char* maximum = nullptr;
    // For a type without a range this is false, and then limits given in the definition are not
    // used either.
    const bool limited = typeRange(definition.dataType, &minimum, &maximum);
    if (definition.minimum != nullptr) {
        minimum = definition.minimum;
    }
    if (definition.maximum != nullptr) {
        maximum = definition.maximum;
    }
    const std::string name = "HISTORY_TEST_" + std::to_string(definition.index);
    std::uint8_t literal[kVectorSize] = {};
    const std::uint16_t size = CParameter_getElementSize(parameter);
    // The limit count announced here, 2 or 0, has to match the addLimit calls below: first the
    // minimum, then the maximum.
    bool ok = CParameter_setAttributes(parameter, name.c_str(), eSetPoint, definition.readLevel,
                                       definition.writeLevel, nullptr, 0, limited ? 2 : 0, 0, 0, 0, 0, 0) == 0;
    if (ok && limited) {
        ok = CDataType_parseLiteral(definition.dataType, minimum, literal) == 0 &&
             CParameter_addLimit(parameter, literal, size) == 0 &&
             CDataType_parseLiteral(definition.dataType, maximum, literal) == 0 &&
             CParameter_addLimit(parameter, literal, size) == 0;
    }
    // The buffer still holds the maximum; zeroing it makes the default start from clean bytes.
    std::memset(literal, 0, sizeof literal);
    ok = ok && CDataType_parseLiteral(definition.dataType, definition.defaultValue, literal) == 0 &&
         CParameter_setDefault(parameter, literal, size) == 0 && CParameter_isIncomplete(parameter) == 0;
    // The parameter is not in the map yet, so it has to be destroyed here or it would leak.
    if (!ok) {
        CParameter_Destroy(parameter);
        return nullptr;
    }
    parameters[definition.index] = parameter;
    return parameter;
}

// Holds the mutex during the whole write. The mutex is not recursive, so a write whose observers
// call back into the store needs writeAs.
int FakeParameterStore::write(std::uint16_t index, std::uint8_t subindex, const void* value, std::uint16_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = parameters.find(index);
    if (found == parameters.end()) {
        return eParamUnknownIndex;
    }
    return CParameter_write(found->second, subindex, kInternalLevel, 0, value, size);
}

int FakeParameterStore::writeAs(AccessLevel level, std::uint8_t interfaceId, std::uint16_t index,
                                std::uint8_t subindex, const void* value, std::uint16_t size) {
    // The lookup takes the lock and releases it before returning; no reset or replacing add may
    // run while the pointer is in use.
    CParameter* parameter = CParameterManager_findParameter(handle(), index);
    if (parameter == nullptr) {
        return eParamUnknownIndex;
    }
    // without the store's lock: the observers read and write through it
    return CParameter_write(parameter, subindex, level, interfaceId, value, size);
}

std::uint32_t FakeParameterStore::number(std::uint16_t index, std::uint8_t subindex) {
    CParameter* parameter = CParameterManager_findParameter(handle(), index);
    if (parameter == nullptr) {
        return 0;
    }
    const std::uint16_t size = CParameter_getElementSize(parameter);
    std::uint8_t element[sizeof(std::uint32_t)] = {};
    // The size is checked before the read so that an element of 8 bytes, such as a FLOAT64, cannot
    // overrun the 4-byte buffer.
    if (size > sizeof element || CParameter_read(parameter, subindex, kInternalLevel, 0, element, size) != 0) {
        return 0;
    }
    // Each size is copied into a number of its own width, so the result does not depend on the
    // host's byte order: a 2-byte element holding 0x1234 gives 4660.
    switch (size) {
    case 1:
        return element[0];
    case 2: {
        std::uint16_t value = 0;
        std::memcpy(&value, element, sizeof value);
        return value;
    }
    default: {
        std::uint32_t value = 0;
        std::memcpy(&value, element, sizeof value);
        return value;
    }
    }
}

void FakeParameterStore::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    // The map holds plain pointers, so clearing it alone would leak the parameters.
    for (auto& entry : parameters) {
        CParameter_Destroy(entry.second);
    }
    parameters.clear();
    busyReads = 0;
    reads = 0;
}

// Built on the first call and shared by the whole program, so tests have to reset it to start from
// an empty store.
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
    // Counts every attempt, also those answered with an error below.
    ++store->reads;
    if (index == 0) {
        return eParamIndexZero;
    }
    auto found = store->parameters.find(index);
    if (found == store->parameters.end()) {
        return eParamUnknownIndex;
    }
    // A busy answer is used up only by a read of a known index. With busyReads at 2, two such
    // reads time out and the third returns the value.
    if (store->busyReads > 0) {
        --store->busyReads;
        return eParamRemoteTimeout;
    }
    return CParameter_read(found->second, subindex, kInternalLevel, 0, buffer, length);
}

int CParameterManager_setValueInternal(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                       const void* data, std::uint16_t length) {
    if (index == 0) {
        return eParamIndexZero;
    }
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter == nullptr) {
        return eParamUnknownIndex;
    }
    int result = CParameter_write(parameter, subindex, kInternalLevel, 0, data, length);
    // Callers see success the same way whether or not the write changed the value.
    return result == eParamChanged ? eParamDone : result;
}

int CParameterManager_addPreWriteObserver(CParameterManager* me, std::uint16_t index, void* context,
                                          ParamObserverCallback function) {
    // Bad arguments give 1, but an unknown index gives 0 with nothing registered; an observer is
    // attached only if the parameter was added before.
    if (index == 0 || context == nullptr || function == nullptr) {
        return 1;
    }
    CParameter* parameter = CParameterManager_findParameter(me, index);
    return parameter == nullptr ? 0 : CParameter_addPreWriteObserver(parameter, context, function);
}

int CParameterManager_addPostWriteObserver(CParameterManager* me, std::uint16_t index, void* context,
                                           ParamObserverCallback function) {
    if (index == 0 || context == nullptr || function == nullptr) {
        return 1;
    }
    CParameter* parameter = CParameterManager_findParameter(me, index);
    return parameter == nullptr ? 0 : CParameter_addPostWriteObserver(parameter, context, function);
}
