#ifndef C_PARAMETER_DICTIONARY_H
#define C_PARAMETER_DICTIONARY_H

// The parameter dictionary of the firmware: one constant table of
// ParameterDefinition rows that CParameterDictionary_build turns into
// registered parameters when the parameter manager is created. Each firmware
// (or test program) installs its dictionary as a ParameterDictionarySource
// when the program starts; CParameterDictionary_createParameters calls
// through it.

#include <cstddef>
#include <cstdint>

#include "model/ParameterTypes.h"

struct CParameterManager;

// Storage segment of an entry: one of the parameter manager's six segments,
// resolved by the builder from the manager's fields.
enum class ParameterSegment : std::uint8_t {
    None,           // value in memory only
    Flash,          // flash file segment, written when the segments are synchronised
    Sram,           // SRAM file segment, written through
    EepromRegion1,  // board EEPROM offset 0, written when synchronised
    EepromRegion2,  // board EEPROM offset 4096, written through
    EepromRegion3,  // board EEPROM offset 6144
    PowerFail       // power-fail file segment, written through
};

// One dictionary entry, its fields in the order in which the builder applies
// them. Limits and default are literals of the data type
// (CDataType_parseLiteral); minimum and maximum are null when the limit count
// is 0.
struct ParameterDefinition {
    std::uint16_t index;             // 1..65535
    int dataType;                    // 1..8, 17, 64, 65, 95
    int elementCount;                // 1..255
    ParameterSegment segment;
    const char* name;                // 1..32 characters of 0-9 A-Z a-z _ -; longer names are cut to 32
    int kind;                        // ParameterKind 1..6
    AccessLevel readLevel;           // 1..9
    AccessLevel writeLevel;          // 1..9
    const char* mapping;             // "cop://line/node/object(hex)/subindex(hex)/TypeName", or null
    int remoteMode;                  // RemoteMode; 1 needs a mapping into the process image
    int limitCount;                  // 0 for 1, 65, 95; 2 for the numeric types
    std::uint16_t linkedIndex;       // 0: none
    std::uint8_t writeLockMask;
    int writableWithoutControl;      // 0 or 1
    int alwaysNotify;                // above 1 counts as 1
    int recipeExcluded;              // 0 or 1
    const char* minimum;
    const char* maximum;
    const char* defaultValue;
};

// The firmware's dictionary: creates, completes and registers every
// parameter (usually by handing its table to CParameterDictionary_build)
// and returns the number registered.
struct ParameterDictionarySource {
    std::uint16_t (*createParameters)(CParameterManager* manager);
};

// Installs the source (null removes it). The source must outlive its use;
// install it before the parameter manager is created.
void CParameterDictionary_setSource(const ParameterDictionarySource* source);

// Creates, completes and registers (CParameterManager_addParameter) every
// parameter of the installed dictionary; an entry that cannot be completed
// is destroyed and not counted. Returns the number registered; 0 without a
// source.
std::uint16_t CParameterDictionary_createParameters(CParameterManager* manager);

// Walks count rows in table order: creates each parameter, attaches its
// segment, applies its attributes, limits and default, and registers the
// complete ones with the manager. An entry that fails a step, is incomplete
// or whose index is already registered is destroyed and not counted; a line
// "CParameterDictionary: Error: parameter <index> dropped: <attribute>" on
// standard output names it (never its values; ctrl_platform's variant prints
// nothing). Never waits: a mapped entry whose CAN line has no started front
// fails at once (ctrl_platform's variant binds at the first synchronisation
// instead). Returns the number registered.
std::uint16_t CParameterDictionary_build(CParameterManager* manager, const ParameterDefinition* rows,
                                         std::size_t count);

#endif
