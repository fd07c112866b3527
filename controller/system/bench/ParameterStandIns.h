#ifndef PARAMETER_STAND_INS_H
#define PARAMETER_STAND_INS_H

// The parameter manager's map and level-9 read for the cyclic history's
// figures, over real, complete parameters, as light as the manager's own
// (a look-up by index and the parameter's read).

#include <cstdint>

// Adds a complete unsigned 32-bit parameter of one element holding the value.
// True when it could be built.
bool benchAddParameter(std::uint16_t index, std::uint32_t value);

#endif
