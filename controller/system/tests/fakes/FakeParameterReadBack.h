#ifndef FAKE_PARAMETER_READ_BACK_H
#define FAKE_PARAMETER_READ_BACK_H

// What the parameter histories and the logging manager ask of the parameter
// manager, for the system tests: CParameterManager_getInstance,
// CParameterManager_findParameter, CParameterManager_getValueInternal and
// CParameterManager_setValueInternal (the parameter's own level-9 read and
// write) and the registration of write observers, over real, complete
// CParameter objects. Writes at a session's level go straight to the
// parameter, which runs its observers. The manager itself cannot
// be linked into this test program: the error handler's tests replace its
// CParameterManager_setValue by a recorder. The store can also answer a
// number of reads with 13 (remote node busy), which a level-9 read of the
// real manager never gives.

#include <cstdint>
#include <map>
#include <mutex>

#include "model/CParameterManager.h"
#include "model/ParameterTypes.h"

struct CParameter;

// A parameter of the store.
struct FakeParameterDefinition {
    std::uint16_t index;
    int dataType;
    int count = 1;                   // elements
    AccessLevel readLevel = 1;
    AccessLevel writeLevel = 1;
    const char* minimum = nullptr;   // null: the whole range of the type
    const char* maximum = nullptr;
    const char* defaultValue = "0";
};

struct FakeParameterStore {
    std::mutex mutex;
    std::map<std::uint16_t, CParameter*> parameters;
    int busyReads = 0;     // the next reads answer 13 (remote node busy)
    int reads = 0;         // reads made

    CParameterManager* handle() { return reinterpret_cast<CParameterManager*>(this); }
    // A complete parameter of one element, the range of its type and the
    // default literal; null when it could not be built.
    CParameter* add(std::uint16_t index, int dataType, const char* defaultValue = "0");
    // A complete parameter as the definition says; null when it could not be built.
    CParameter* add(const FakeParameterDefinition& definition);
    // Writes one element at level 9 (element-size bytes): the parameter's result.
    int write(std::uint16_t index, std::uint8_t subindex, const void* value, std::uint16_t size);
    // Writes one element at the level, as the interface would: the
    // parameter's result after its observers ran (12 for an unknown index).
    int writeAs(AccessLevel level, std::uint8_t interfaceId, std::uint16_t index, std::uint8_t subindex,
                const void* value, std::uint16_t size);
    // One element read at level 9 into a number (host order, element size
    // up to 4 bytes); 0 when it cannot be read.
    std::uint32_t number(std::uint16_t index, std::uint8_t subindex);
    // Destroys the parameters and forgets the settings.
    void reset();
    ~FakeParameterStore() { reset(); }
};

// The store CParameterManager_getInstance hands out.
FakeParameterStore& fakeParameterStore();

#endif
