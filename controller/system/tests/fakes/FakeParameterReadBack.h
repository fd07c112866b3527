#ifndef FAKE_PARAMETER_READ_BACK_H
#define FAKE_PARAMETER_READ_BACK_H

// Stand-in for what the parameter history asks of the parameter manager
// while the manager is not in the build: CParameterManager_getInstance,
// CParameterManager_findParameter and CParameterManager_getValueInternal.
// Parameters are real CParameter objects (index and data type); values are
// held per (index, subindex) in host order, as the manager hands them out.

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "CParameterManager.h"

struct CParameter;

struct FakeParameterStore {
    std::mutex mutex;
    std::map<std::uint16_t, CParameter*> parameters;
    std::map<std::pair<std::uint16_t, std::uint8_t>, std::vector<std::uint8_t>> values;
    int busyReads = 0;     // the next reads answer 13 (remote node busy)
    int failResult = 0;    // non-zero: every read answers it
    int reads = 0;         // reads made

    CParameterManager* handle() { return reinterpret_cast<CParameterManager*>(this); }
    // A parameter of the index and data type with one element.
    void add(std::uint16_t index, int dataType);
    // The value of (index, subindex), as many bytes as the read asks for.
    void set(std::uint16_t index, std::uint8_t subindex, const void* value, std::size_t size);
    // Destroys the parameters and forgets values and settings.
    void reset();
    ~FakeParameterStore() { reset(); }
};

// The store CParameterManager_getInstance hands out.
FakeParameterStore& fakeParameterStore();

#endif
