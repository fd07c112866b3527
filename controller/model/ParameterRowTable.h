#ifndef PARAMETER_ROW_TABLE_H
#define PARAMETER_ROW_TABLE_H

// A firmware's dictionary table as it is assembled at start: blocks of
// constant rows and rows generated from the firmware's compact tables
// (families of CAN slaves, member tables, process data), in table order,
// with the texts (names, CANopen mappings) that the generated rows point
// to. The rows are each firmware's own; this is the one way they become a
// table that CParameterDictionary_build takes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/CParameterDictionary.h"

// A finished table: count rows in table order.
struct ParameterDictionaryTable {
    const ParameterDefinition* rows;
    std::size_t count;
};

struct ParameterRowTable {
    std::vector<ParameterDefinition> rows;
    // The texts, packed one after another into blocks that are never moved
    // or freed while the table lives: the rows point into them.
    std::vector<std::unique_ptr<char[]>> textBlocks;
    std::size_t textBlockFree = 0;  // bytes left in the last block
};

// Room for count rows in all, so that a table assembled to a known size
// grows in one step.
void ParameterRowTable_reserve(ParameterRowTable* me, std::size_t count);

// Appends count constant rows.
void ParameterRowTable_append(ParameterRowTable* me, const ParameterDefinition* rows, std::size_t count);
template <std::size_t N>
void ParameterRowTable_append(ParameterRowTable* me, const ParameterDefinition (&rows)[N]) {
    ParameterRowTable_append(me, rows, N);
}

// Keeps a text for the table's lifetime.
const char* ParameterRowTable_text(ParameterRowTable* me, std::string value);

// Appends a generated row and answers it for the columns that differ: one
// element, no segment, a result read from level 1, written from
// writeLevel, no mapping (remote mode 0), the limits of its data type
// (ParameterRowTable_minimumOf/maximumOf) and default "0", not linked,
// locked or notified, kept out of recipes.
ParameterDefinition& ParameterRowTable_add(ParameterRowTable* me, std::uint16_t index, int dataType,
                                           std::string name, AccessLevel writeLevel);

// The mapping text "cop://line/node/OBJECT/SUB/Type" of an object of a CAN
// node, kept in the table: the object in four hex digits, the sub-index in
// at least subindexDigits, the CANopen name of dataType (UINT8, UINT16,
// UINT32, SINT8).
const char* ParameterRowTable_mapping(ParameterRowTable* me, std::uint8_t line, std::uint8_t node,
                                      std::uint16_t object, std::uint8_t subindex, int dataType,
                                      int subindexDigits = 2);

// The literals of a data type's limits as generated rows carry them
// (UINT8, UINT16, UINT32, SINT8; "0" for any other).
const char* ParameterRowTable_minimumOf(int dataType);
const char* ParameterRowTable_maximumOf(int dataType);

// The finished table; valid while the row table lives unchanged.
ParameterDictionaryTable ParameterRowTable_view(const ParameterRowTable* me);

#endif
