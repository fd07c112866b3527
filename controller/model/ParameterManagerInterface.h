#ifndef PARAMETER_MANAGER_INTERFACE_H
#define PARAMETER_MANAGER_INTERFACE_H

// What a parameter needs of the parameter manager that holds it. The manager
// fills one table with its operations and installs it once for all
// parameters (CParameter_setManagerInterface). Without a table, or for a
// parameter without manager, the write-protect and log flags are 0, remote
// access is off and linked parameters give nothing.

#include <cstdint>

struct CParameter;
struct CParameterManager;

struct ParameterManagerInterface {
    // CParameterManager_getWriteProtectFlags
    std::uint8_t (*getWriteProtectFlags)(CParameterManager* me);
    // CParameterManager_getLogActivationFlags
    std::uint16_t (*getLogActivationFlags)(CParameterManager* me);
    // CParameterManager_isRemoteAccessEnabled: 1 enabled, 0 not
    int (*isRemoteAccessEnabled)(CParameterManager* me);
    // CParameterManager_getValueInternal: read at level 9, a ParameterResult
    int (*getValueInternal)(CParameterManager* me, std::uint16_t index, std::uint8_t subindex, void* buffer,
                            std::uint16_t length);
    // Drops the index from the manager's map when it maps to this parameter
    // (a parameter leaving its manager or being destroyed).
    void (*removeParameter)(CParameterManager* me, std::uint16_t index, CParameter* parameter);
};

#endif
