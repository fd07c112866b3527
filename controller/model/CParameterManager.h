#ifndef C_PARAMETER_MANAGER_H
#define C_PARAMETER_MANAGER_H

// The parameter manager: access to every parameter by index and subindex.
// Only the operations the error handler uses are declared so far.

#include <cstdint>

struct CParameterManager;

// Application write at access level 7 through interface 0: one element of
// length bytes (the element size) in host order to (index, subindex).
// Answers a parameter result code: 0 done, 11 index 0, 12 no such parameter,
// others as the parameter's write check gives them.
int CParameterManager_setValue(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                               const void* data, std::uint16_t length);

#endif
