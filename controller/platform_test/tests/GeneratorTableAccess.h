#ifndef GENERATOR_TABLE_ACCESS_H
#define GENERATOR_TABLE_ACCESS_H

// The generator's dictionary table, which the test program links beside the
// platform's (km_generator_dictionary) to compare the rows both firmwares
// share. The firmware folders do not include each other's headers, so the
// test declares the one operation it calls, as
// generator/GeneratorParameterDictionary.h has it.

#include "model/ParameterRowTable.h"

using GeneratorDictionaryTable = ParameterDictionaryTable;

GeneratorDictionaryTable GeneratorParameterDictionary_table(void);

#endif
