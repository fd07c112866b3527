#ifndef PARAMETER_ELEMENT_VALUES_H
#define PARAMETER_ELEMENT_VALUES_H

// One element of a parameter as a fixed-size unsigned value, through the
// parameter manager's ordinary write and read (CParameterManager.h): for
// code that publishes its figures in parameters and reads them back.

#include <cstdint>

#include "model/CParameterManager.h"

// Writes the value into index/sub; the parameter manager's result code.
inline int ParameterElement_writeU32(CParameterManager* parameters, std::uint16_t index, std::uint8_t sub,
                                     std::uint32_t value) {
    return CParameterManager_setValue(parameters, index, sub, &value, sizeof value);
}
inline int ParameterElement_writeU8(CParameterManager* parameters, std::uint16_t index, std::uint8_t sub,
                                    std::uint8_t value) {
    return CParameterManager_setValue(parameters, index, sub, &value, sizeof value);
}

// The value of index/sub (sub-index 1 unless given); 0 when the read fails.
inline std::uint32_t ParameterElement_readU32(CParameterManager* parameters, std::uint16_t index,
                                              std::uint8_t sub = 1) {
    std::uint32_t value = 0;
    if (CParameterManager_getValue(parameters, index, sub, &value, sizeof value) != 0) {
        value = 0;
    }
    return value;
}

#endif
