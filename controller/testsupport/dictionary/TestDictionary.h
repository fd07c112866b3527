#ifndef TEST_DICTIONARY_H
#define TEST_DICTIONARY_H

// A table-driven parameter dictionary for tests: each row describes one
// parameter as the firmware's generated table does (index, name, type,
// element count, storage segment, kind, levels, limits, default and the
// flags), and testDictionaryBuild makes and registers the parameters of a
// table with a parameter manager. Test programs keep their own tables.

#include <cstdint>
#include <vector>

#include "model/CParameter.h"
#include "model/CParameterManager.h"

// The manager's storage segment a row's parameter keeps its value in.
enum class TestSegment { None, PowerFail, Sram, Flash, EepromRegion1, EepromRegion2, EepromRegion3 };

struct TestDictionaryRow {
    std::uint16_t index;
    const char* name;
    int type;                 // data-type code
    int count;                // elements
    TestSegment segment;
    int kind;
    AccessLevel readLevel;
    AccessLevel writeLevel;
    const char* minimum;      // literal; null: no limits
    const char* maximum;
    const char* defaultValue; // literal
    int alwaysNotify = 0;
    int recipeExcluded = 1;
    std::uint16_t linked = 0;
    std::uint8_t writeLockMask = 0;
    int writableWithoutControl = 0;
    const char* mapping = nullptr;  // remote binding, "cop://..."
    int remoteMode = 0;
};

// The parameter of the row, built for the manager (segment, attributes,
// limits, default); null when a step failed or the parameter is incomplete.
CParameter* testDictionaryMakeParameter(CParameterManager* manager, const TestDictionaryRow& row);

// The same, in the given segment (null: none) and without a manager: links
// no parameter manager, for programs that stand in for it.
CParameter* testDictionaryMakeParameterIn(const TestDictionaryRow& row, StorageSegment* segment);

// Makes the parameter of every row and adds it to the manager; rows that
// cannot be built are left out. The number added; each parameter made is
// appended to made (may be null) for the test to destroy.
std::uint16_t testDictionaryBuild(CParameterManager* manager, const std::vector<TestDictionaryRow>& rows,
                                  std::vector<CParameter*>* made);

#endif
