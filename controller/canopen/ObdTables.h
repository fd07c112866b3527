#ifndef OBD_TABLES_H
#define OBD_TABLES_H

// The three static tables of a line, generated from the compact object
// definitions in ObdTables.cpp. Each line has its own set: its own variables,
// its own writable identity constants, and network-variable rows that point
// into the line's process image.

#include <cstdint>
#include <vector>

#include "canopen/Obd.h"
#include "canopen/ObdIdentity.h"

struct OBD_TableSet {
    std::vector<OBD_Row> rows[3];             // by OBD_Table, each closed by its end row
    std::vector<std::uint8_t> variables;      // variables of the communication and manufacturer tables
    std::vector<std::uint8_t> constants;      // defaults and constants, writable (identity)
    std::vector<std::uint16_t> netVarOffsets; // per network-variable row: image offset, 0xFFFF for sub 0
    std::uint8_t* identityNumbers[kObdIdentityNumberCount];
    std::uint8_t* identityTexts[kObdIdentityTextCount];
};

// Which table set a build carries.
enum OBD_TableVariant : std::uint8_t {
    kObdGeneratorTables = 0,    // ctrl_generator: 1,038 / 385 / 15,300 rows
    kObdPlatformTables = 1      // ctrl_platform: 1,038 / 411 / 15,300 rows
};

// The variant of this build (the platform tables with two CAN lines).
constexpr OBD_TableVariant kObdBuildVariant =
    CRT_LINE_COUNT > 1 ? kObdPlatformTables : kObdGeneratorTables;

// Fills set with the tables of the variant; rows that name the access
// callback get callback. The network-variable rows have no variable until
// OBD_BindProcessImage.
void OBD_BuildTables(OBD_TableSet& set, OBD_TableVariant variant, OBD_AccessCallbackFunction callback);

// Points the network-variable rows into image (null: no variables).
void OBD_BindProcessImage(OBD_TableSet& set, std::uint8_t* image);

// Layout of the process image: one block per data type and direction.
struct OBD_NetVarBlock {
    std::uint16_t firstIndex;   // objects firstIndex .. firstIndex + 4
    std::uint8_t dataType;
    std::uint8_t size;
    std::uint8_t access;        // 0x05 inputs, 0x0D outputs
    std::uint16_t offset;       // first byte in the image
};
constexpr unsigned kObdNetVarBlockCount = 12;
constexpr unsigned kObdNetVarObjectsPerBlock = 5;
constexpr unsigned kObdNetVarSubIndexes = 254;
extern const OBD_NetVarBlock kObdNetVarBlocks[kObdNetVarBlockCount];

#endif
