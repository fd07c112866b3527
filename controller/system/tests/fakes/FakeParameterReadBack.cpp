#include "FakeParameterReadBack.h"

#include <algorithm>
#include <cstring>

#include "CParameter.h"
#include "ParameterTypes.h"

void FakeParameterStore::add(std::uint16_t index, int dataType) {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = parameters.find(index);
    if (found != parameters.end()) {
        CParameter_Destroy(found->second);
    }
    parameters[index] = CParameter_Create(index, dataType, 1);
}

void FakeParameterStore::set(std::uint16_t index, std::uint8_t subindex, const void* value, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    values[{index, subindex}] = std::vector<std::uint8_t>(bytes, bytes + size);
}

void FakeParameterStore::reset() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& entry : parameters) {
        CParameter_Destroy(entry.second);
    }
    parameters.clear();
    values.clear();
    busyReads = 0;
    failResult = 0;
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
    if (store->parameters.count(index) == 0) {
        return eParamUnknownIndex;
    }
    if (store->failResult != 0) {
        return store->failResult;
    }
    if (store->busyReads > 0) {
        --store->busyReads;
        return eParamRemoteTimeout;
    }
    auto found = store->values.find({index, subindex});
    if (found == store->values.end()) {
        return eParamBadSubindex;
    }
    std::memset(buffer, 0, length);
    std::memcpy(buffer, found->second.data(), std::min<std::size_t>(length, found->second.size()));
    return eParamDone;
}
