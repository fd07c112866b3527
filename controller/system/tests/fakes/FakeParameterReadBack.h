#ifndef FAKE_PARAMETER_READ_BACK_H
#define FAKE_PARAMETER_READ_BACK_H

// What the parameter history asks of the parameter manager, for the system
// tests: CParameterManager_getInstance, CParameterManager_findParameter and
// CParameterManager_getValueInternal over real, complete CParameter objects
// (the read is the parameter's own level-9 read). The manager itself cannot
// be linked into this test program: the error handler's tests replace its
// CParameterManager_setValue by a recorder. The store can also answer a
// number of reads with 13 (remote node busy), which a level-9 read of the
// real manager never gives.

#include <cstdint>
#include <map>
#include <mutex>

#include "CParameterManager.h"

struct CParameter;

struct FakeParameterStore {
    std::mutex mutex;
    std::map<std::uint16_t, CParameter*> parameters;
    int busyReads = 0;     // the next reads answer 13 (remote node busy)
    int reads = 0;         // reads made

    CParameterManager* handle() { return reinterpret_cast<CParameterManager*>(this); }
    // A complete parameter of one element, the range of its type and the
    // default literal; null when it could not be built.
    CParameter* add(std::uint16_t index, int dataType, const char* defaultValue = "0");
    // Writes one element at level 9 (element-size bytes): the parameter's result.
    int write(std::uint16_t index, std::uint8_t subindex, const void* value, std::uint16_t size);
    // Destroys the parameters and forgets the settings.
    void reset();
    ~FakeParameterStore() { reset(); }
};

// The store CParameterManager_getInstance hands out.
FakeParameterStore& fakeParameterStore();

#endif
