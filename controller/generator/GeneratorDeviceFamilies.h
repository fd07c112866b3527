#ifndef GENERATOR_DEVICE_FAMILIES_H
#define GENERATOR_DEVICE_FAMILIES_H

// The dictionary families of the generator's CAN slaves: the master DSP
// board (node 2), the eight module DSP boards (nodes 10 to 17) and the
// eight high-voltage supplies (nodes 20 to 27). Each family is one table
// of row groups (process-image values, counters, settings, calibration,
// output and digital-channel groups, further values); the rows of every
// device are generated from it. The same tables give the slaves' objects
// and the process-image values each slave sends, from which the module
// configuration files and the simulated slaves' objects files are written.

#include <cstdint>
#include <vector>

#include "model/ParameterRowTable.h"

// Number of module DSP boards and of high-voltage supplies the dictionary
// always defines, whatever the number of modules fitted.
constexpr int kGeneratorMaxModules = 8;
// CAN line and node ids of the system CAN bus.
constexpr std::uint8_t kSystemCanLine = 1;
constexpr std::uint8_t kSystemCanMasterNode = 1;
constexpr std::uint8_t kMasterDspNode = 2;
constexpr std::uint8_t kFirstModuleDspNode = 10;        // module n: 9 + n
constexpr std::uint8_t kFirstHighVoltageSupplyNode = 20; // supply n: 19 + n

// Appends the rows of the three families to a dictionary table: their
// process-image rows (1000..1179) and their SDO rows (5194..8642), each in
// table order.
void GeneratorDeviceFamilies_appendProcessImageRows(ParameterRowTable* table);
void GeneratorDeviceFamilies_appendSdoRows(ParameterRowTable* table);

// Objects of a slave and the process-image values it sends: what the
// configuration files and the simulated slaves are written from.

// One object of a slave's dictionary reached by SDO (CANopen type code).
struct GeneratorSlaveObject {
    std::uint16_t object;
    std::uint8_t subindex;
    int canopenType;            // CANopen data-type code of the object
    std::uint16_t parameterIndex;
};

// One measured value a slave sends by TPDO onto the master's process image.
struct GeneratorProcessValue {
    std::uint16_t parameterIndex;
    int dataType;                 // UINT16 or SINT8
    std::uint16_t masterObject;   // 0xA580 or 0xA480
    std::uint8_t masterSubindex;
    std::uint16_t slaveObject;    // where the slave holds the value
    std::uint8_t slaveSubindex;
};

struct GeneratorSlave {
    std::uint8_t nodeId;
    const char* family;           // "master DSP", "module DSP", "high-voltage supply"
    std::vector<GeneratorSlaveObject> objects;
    std::vector<GeneratorProcessValue> values;  // in the order they go into TPDOs
};

// The slaves of a generator with modules (1..8) power modules, by ascending
// node id: the master DSP, modules DSPs 1..modules, supplies 1..modules.
std::vector<GeneratorSlave> GeneratorDeviceFamilies_slaves(int modules);

#endif
