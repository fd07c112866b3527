#ifndef GENERATOR_PARAMETER_DICTIONARY_H
#define GENERATOR_PARAMETER_DICTIONARY_H

// The generator's parameter dictionary: the constant table from which
// CParameterDictionary_createParameters (model/CParameterDictionary.h)
// builds every parameter of ctrl_generator when the parameter manager is
// created.

#include <cstddef>

#include "model/CParameterDictionary.h"

// The rows in table order, and their number.
extern const ParameterDefinition kGeneratorParameterDictionary[];
extern const std::size_t kGeneratorParameterDictionarySize;

#endif
