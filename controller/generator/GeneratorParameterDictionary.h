#ifndef GENERATOR_PARAMETER_DICTIONARY_H
#define GENERATOR_PARAMETER_DICTIONARY_H

// The generator's parameter dictionary: the constant table from which
// CParameterDictionary_createParameters (model/CParameterDictionary.h)
// builds every parameter of ctrl_generator when the parameter manager is
// created. Its source is installed when the program starts.

#include <cstddef>

#include "model/CParameterDictionary.h"
#include "model/ParameterRowTable.h"

// The controller's identity, platform and system CAN rows, which open the
// table, and the generator application's rows, in their order.
extern const ParameterDefinition kGeneratorPlatformRows[];
extern const std::size_t kGeneratorPlatformRowCount;
extern const ParameterDefinition kGeneratorApplicationRows[];
extern const std::size_t kGeneratorApplicationRowCount;

using GeneratorDictionaryTable = ParameterDictionaryTable;

// The whole table in table order: the platform rows, the process-image rows
// of the CAN slaves' families, the application rows, then the families' SDO
// rows (GeneratorDeviceFamilies.h). Assembled on the first call.
GeneratorDictionaryTable GeneratorParameterDictionary_table(void);

#endif
