#ifndef GENERATOR_TABLE_ACCESS_H
#define GENERATOR_TABLE_ACCESS_H

// The generator's dictionary table, which the test program links beside the
// platform's (km_generator_dictionary) to compare the rows both firmwares
// share. The firmware folders do not include each other's headers, so the
// test declares the one operation it calls, as
// generator/GeneratorParameterDictionary.h has it.

#include <cstddef>

#include "model/CParameterDictionary.h"

struct GeneratorDictionaryTable {
    const ParameterDefinition* rows;
    std::size_t count;
};

GeneratorDictionaryTable GeneratorParameterDictionary_table(void);

#endif
