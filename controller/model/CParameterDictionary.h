#ifndef C_PARAMETER_DICTIONARY_H
#define C_PARAMETER_DICTIONARY_H

// The parameter dictionary of the firmware: the generated table that creates
// every parameter. Each firmware links its own dictionary.

#include <cstdint>

struct CParameterManager;

// Creates, completes and registers (CParameterManager_addParameter) every
// parameter of the dictionary; an entry that cannot be completed is
// destroyed and not counted. Returns the number registered.
std::uint16_t CParameterDictionary_createParameters(CParameterManager* manager);

#endif
