/*
 * Holds the tables of the three device families on the system CAN and expands them into parameter
 * rows and slave descriptions. One DeviceBuilder stands for one device and works out its name
 * prefix, node, parameter indexes and subindexes from the family entry. The same walk fills either
 * the parameter table or a GeneratorSlave, depending on which target pointer is given, so the two
 * cannot number things differently. Indexes follow from the order and length of the tables, so
 * inserting, removing or moving an entry shifts everything behind it. The family table is built on
 * first use and is constant afterwards.
 */
#include "generator/GeneratorDeviceFamilies.h"

#include <iterator>
#include <string>

#include "base/CDataType.h"
#include "model/CParameter.h"
#include "model/ParameterTypes.h"

namespace {

// --- group layouts -----------------------------------------------------------------

// One member of a group: the row name is the channel name followed by the
// suffix; members stand on subindexes 1, 2, ... in this order.
struct Member {
    const char* suffix;
    // The data type of the parameter row; for group members the object on the node has the same
    // type.
    int type;
};

// Analog-input calibration group (subindexes 01..0F).
const Member kAnalogInputGroup[] = {
    {"_MIN_VALUE", UINT16},           {"_MAX_VALUE", UINT16},           {"_ALARM_LOWER_LIMIT", UINT16},
    {"_ALARM_UPPER_LIMIT", UINT16},   {"_WARNING_LOWER_LIMIT", UINT16}, {"_WARNING_UPPER_LIMIT", UINT16},
    {"_TIME_VALUE", UINT16},          {"_TIME_FACTOR", UINT16},         {"_FLAG", UINT16},
    {"_EXPONENT", SINT8},             {"_FILFAC_REAL_VALUE", UINT8},    {"_FILFAC_DISPLAY_VALUE", UINT8},
    {"_QUADFAC_DISPLAY_VALUE", UINT8}, {"_CHANNEL_IDENT", UINT8},       {"_FACTOR_PERCENT", UINT8},
};

// Analog-output group (subindexes 01..05).
const Member kAnalogOutputGroup[] = {
    {"_MIN_VALUE", UINT16}, {"_MAX_VALUE", UINT16}, {"_EXPONENT", SINT8},
    {"_CHANNEL_IDENT", UINT8}, {"_CORRECTION_FACTOR", UINT16},
};

// Digital-channel group (subindexes 01..04).
const Member kDigitalChannelGroup[] = {
    {"_CHANNEL_IDENT", UINT8}, {"_FLAG", UINT16}, {"_TIME_FACTOR", UINT16}, {"_TIME_VALUE", UINT16},
};

// Counters: the operating-hours counter, then six on-counters on 5101/01..06.
constexpr std::uint16_t kHoursCounterObject = 0x5100;
constexpr std::uint16_t kOnCountersObject = 0x5101;
// Used both when the rows are added and when they are counted, so the two stay in step.
constexpr int kOnCounters = 6;

// One input, output or digital channel: the first part of its row names, and the object that holds
// the members of its group.
struct Channel {
    const char* name;
    std::uint16_t object;
};

// --- row groups ----------------------------------------------------------------------

enum class Item {
    Counters,         // subindex: that of the hours counter
    Setting,          // operating setting, writable from level 1
    AnalogInputs,     // calibration groups of the channels
    AnalogOutputs,    // output groups of the channels
    DigitalChannels,  // digital-channel groups of the channels
    Value             // a single further value, writable from level 2
};

// One entry of a family's SDO list, which expands to one or more rows. Which fields count depends
// on kind; the others keep their defaults. channels points at one of the constant tables in this
// file and is not owned.
struct SdoItem {
    Item kind;
    const char* name = nullptr;        // Setting, Value
    std::uint16_t object = 0;          // Setting, Value
    std::uint8_t subindex = 0;         // Setting, Value, Counters
    int type = 0;                      // Setting, Value
    int objectType = 0;                // Setting: the object's type when it differs (0: the same)
    const Channel* channels = nullptr;
    std::size_t channelCount = 0;
};

// Takes the channel table as an array reference, so the count comes from the table itself and
// follows when a channel is added.
template <std::size_t N>
SdoItem group(Item kind, const Channel (&channels)[N]) {
    SdoItem item{kind};
    item.channels = channels;
    item.channelCount = N;
    return item;
}

// The subindex of the hours counter is a parameter because it differs: 0 on both kinds of DSP, 1
// on the high-voltage supply.
SdoItem counters(std::uint8_t hoursSubindex) {
    SdoItem item{Item::Counters};
    item.subindex = hoursSubindex;
    return item;
}

SdoItem single(Item kind, const char* name, std::uint16_t object, std::uint8_t subindex, int type,
               int objectType = 0) {
    SdoItem item{kind};
    item.name = name;
    item.object = object;
    item.subindex = subindex;
    item.type = type;
    item.objectType = objectType;
    return item;
}

// A process-image value: UNSIGNED16 values go onto object A580, INTEGER8
// values onto A480 of the master's node.
struct ProcessRow {
    // Appended to the device's prefix to form the parameter name.
    const char* name;
    int type;
};

// Everything that sets one family apart. Device numbers count from 1, and the "first" fields
// belong to device 1; later devices are offset from them by the size of one device's share.
struct Family {
    const char* prefix;
    // Device 3 of "M_DSP_" gets the prefix "M_DSP_3_"; an unnumbered family uses its prefix as it
    // stands.
    bool numbered;                  // prefix, device number, "_"
    int devices;
    std::uint8_t firstNode;
    // The parameter index of device 1's first process value. The index ranges of the families must
    // not overlap.
    std::uint16_t firstProcessIndex;
    std::uint16_t firstSdoIndex;
    const ProcessRow* process;
    std::size_t processCount;
    std::uint8_t firstA580;         // subindex of device 1's first A580 value
    std::uint8_t firstA480;
    std::vector<SdoItem> items;
    const char* description;
};

constexpr std::uint16_t kUnsigned16Image = 0xA580;
constexpr std::uint16_t kInteger8Image = 0xA480;
// Where a slave holds the values it sends: UNSIGNED16 values on 0x2000,
// INTEGER8 values on 0x2001, subindexes 1, 2, ... in row order.
constexpr std::uint16_t kSlaveUnsigned16Values = 0x2000;
// The place on the slave is the same for every device of a family; only the master's subindex
// tells the devices apart.
constexpr std::uint16_t kSlaveInteger8Values = 0x2001;

// --- master DSP --------------------------------------------------------------------

const ProcessRow kMasterDspProcess[] = {
    {"MDF_AI_PI_A", UINT16},    {"MDF_AI_PR_A", UINT16},    {"MDF_AI_DUTY_CYCLE", UINT16},
    {"MDF_AI_PULSE_FREQ", UINT16}, {"MDF_AI_Q_1", UINT16},  {"MDF_AI_Q_2", UINT16},
    {"MDF_AI_T_CW_1", SINT8},   {"MDF_AI_T_CW_2", SINT8},   {"MDF_AI_T_ENV_1", SINT8},
    {"MDF_AI_T_ENV_2", SINT8},  {"MDF_AI_T_ENV_3", SINT8},  {"MDF_AI_T_ENV_4", SINT8},
};

// Each channel has 15 members, so these 14 channels make 210 of the master DSP's SDO rows.
const Channel kMasterDspAnalogInputs[] = {
    {"MDF_AI_PI", 0x5200},      {"MDF_AI_PI_A", 0x5201},    {"MDF_AI_PR_P", 0x5202},
    {"MDF_AI_PR_A", 0x5203},    {"MDF_AI_TV", 0x5204},      {"MDF_AI_TF", 0x5205},
    {"MDF_AI_Q_1", 0x5206},     {"MDF_AI_Q_2", 0x5207},     {"MDF_AI_T_CW_1", 0x5208},
    {"MDF_AI_T_CW_2", 0x5209},  {"MDF_AI_T_ENV_1", 0x520A}, {"MDF_AI_T_ENV_2", 0x520B},
    {"MDF_AI_T_ENV_3", 0x520C}, {"MDF_AI_T_ENV_4", 0x520D},
};

// The master DSP is the one family with analog-output groups: 4 channels of 5 members, 20 rows.
const Channel kMasterDspAnalogOutputs[] = {
    {"MDF_AO_PI", 0x5300}, {"MDF_AO_PR", 0x5301}, {"MDF_AO_CH3", 0x5302}, {"MDF_AO_CH4", 0x5303},
};

// The same object can stand for another channel in another family: 0x5401 is MDF_DIO_ILC_R here
// and MDF_DIO_FAN_1 on a module DSP.
const Channel kMasterDspDigitalChannels[] = {
    {"MDF_DIO_ILC", 0x5400},   {"MDF_DIO_ILC_R", 0x5401}, {"MDF_DIO_LC_1", 0x5402},  {"MDF_DIO_LC_2", 0x5403},
    {"MDF_DIO_FAN_1", 0x5404}, {"MDF_DIO_FAN_2", 0x5405}, {"MDF_DIO_FAN_3", 0x5406}, {"MDF_DIO_FAN_4", 0x5407},
};

// --- module DSP ----------------------------------------------------------------------

const ProcessRow kModuleDspProcess[] = {
    {"MDF_AI_ST1_DC_1", UINT16}, {"MDF_AI_ST2_DC_2", UINT16}, {"MDF_AI_PI_1", UINT16}, {"MDF_AI_PI_2", UINT16},
    {"MDF_AI_PR_1", UINT16},     {"MDF_AI_PR_2", UINT16},     {"MDF_AI_T_1", SINT8},    {"MDF_AI_T_2", SINT8},
    {"MDF_AI_T_3", SINT8},       {"MDF_AI_T_4", SINT8},       {"MDF_AI_T_5", SINT8},    {"MDF_AI_T_6", SINT8},
    {"MDF_AI_T_7", SINT8},       {"MDF_AI_U_B_1", UINT16},    {"MDF_AI_U_B_2", UINT16}, {"MDF_AI_I_B_1", UINT16},
    {"MDF_AI_I_B_2", UINT16},
};

// The objects have a gap, from 0x5207 to 0x520A, so an object cannot be worked out from the
// position in the table.
const Channel kModuleDspAnalogInputs[] = {
    {"MDF_AI_ST1_DC_1", 0x5200}, {"MDF_AI_ST2_DC_2", 0x5201}, {"MDF_AI_ST3_X", 0x5202}, {"MDF_AI_ST4_Y", 0x5203},
    {"MDF_AI_PI_1", 0x5204},     {"MDF_AI_PI_2", 0x5205},     {"MDF_AI_PR_1", 0x5206},  {"MDF_AI_PR_2", 0x5207},
    {"MDF_AI_T_1", 0x520A},      {"MDF_AI_T_2", 0x520B},      {"MDF_AI_T_3", 0x520C},   {"MDF_AI_T_4", 0x520D},
    {"MDF_AI_T_5", 0x520E},      {"MDF_AI_T_6", 0x520F},      {"MDF_AI_T_7", 0x5210},   {"MDF_AI_U_B_1", 0x5211},
    {"MDF_AI_U_B_2", 0x5212},    {"MDF_AI_I_B_1", 0x5213},    {"MDF_AI_I_B_2", 0x5214},
};

// 8 channels of 4 members, 32 rows for each module.
const Channel kModuleDspDigitalChannels[] = {
    {"MDF_DIO_ILC", 0x5400},   {"MDF_DIO_FAN_1", 0x5401}, {"MDF_DIO_FAN_2", 0x5402}, {"MDF_DIO_FAN_3", 0x5403},
    {"MDF_DIO_FAN_4", 0x5404}, {"MDF_DIO_R_5", 0x5405},   {"MDF_DIO_R_6", 0x5406},   {"MDF_DIO_R_7", 0x5407},
};

// --- high-voltage supply -----------------------------------------------------------------

const ProcessRow kSupplyProcess[] = {
    {"MDF_AI_U_B_1", UINT16}, {"MDF_AI_U_B_2", UINT16}, {"MDF_AI_I_B_1", UINT16}, {"MDF_AI_I_B_2", UINT16},
};

// Named like four channels of the module DSP but on other objects: 0x5200..0x5203 here,
// 0x5211..0x5214 there. The row names stay distinct through the device prefix.
const Channel kSupplyAnalogInputs[] = {
    {"MDF_AI_U_B_1", 0x5200}, {"MDF_AI_U_B_2", 0x5201}, {"MDF_AI_I_B_1", 0x5202}, {"MDF_AI_I_B_2", 0x5203},
};

// The families in the order their blocks stand in the table.
const std::vector<Family>& families() {
    // The first indexes and subindexes join without gaps. Process image: 1000 + 12 rows = 1012,
    // and 1012 + 8 * 17 = 1148. SDO rows: 5194 + 273 = 5467, and 5467 + 8 * 330 = 8107. A580: 6
    // values, then 8 * 10 from 0x07 up to 0x56, then the supplies from 0x57. A row added to a
    // family therefore needs new start values in the families after it. The supplies have no 8-bit
    // values, so their A480 start is not used.
    static const std::vector<Family> table = {
        {"S_DSP_", false, 1, kMasterDspNode, 1000, 5194, kMasterDspProcess,
         sizeof kMasterDspProcess / sizeof kMasterDspProcess[0], 0x01, 0x01,
         {counters(0x00), single(Item::Setting, "NV_PULSE_FREQUENCY", 0x5102, 0x00, UINT16, UINT32),
          single(Item::Setting, "NV_DUTY_CYCLE", 0x5103, 0x00, UINT16, UINT32),
          single(Item::Setting, "NV_IGNITION_INACTIVE", 0x5104, 0x00, UINT16, UINT32),
          single(Item::Setting, "NR_OF_12KW_MODULES", 0x5105, 0x00, UINT8),
          group(Item::AnalogInputs, kMasterDspAnalogInputs), group(Item::AnalogOutputs, kMasterDspAnalogOutputs),
          group(Item::DigitalChannels, kMasterDspDigitalChannels)},
         "master DSP"},
        {"M_DSP_", true, kGeneratorMaxModules, kFirstModuleDspNode, 1012, 5467, kModuleDspProcess,
         sizeof kModuleDspProcess / sizeof kModuleDspProcess[0], 0x07, 0x07,
         {counters(0x00), group(Item::AnalogInputs, kModuleDspAnalogInputs),
          group(Item::DigitalChannels, kModuleDspDigitalChannels),
          single(Item::Value, "MDF_AI_ST3_X", 0x5408, 0x00, UINT16),
          single(Item::Value, "MDF_AI_ST4_Y", 0x5409, 0x00, UINT16),
          single(Item::Value, "DATA_LOGGING_CYCLE_TIME", 0x5110, 0x00, UINT32),
          single(Item::Value, "DATA_LOGGING_TRIGGER_EVENT", 0x5111, 0x00, UINT16),
          single(Item::Value, "DATA_LOGGING_TRIGGER_REASON", 0x5112, 0x00, UINT16),
          single(Item::Value, "DATA_LOGGING_NR_OF_DATA_RECORDS", 0x5113, 0x01, UINT16)},
         "module DSP"},
        {"HVPS_", true, kGeneratorMaxModules, kFirstHighVoltageSupplyNode, 1148, 8107, kSupplyProcess,
         sizeof kSupplyProcess / sizeof kSupplyProcess[0], 0x57, 0x00,
         {counters(0x01), group(Item::AnalogInputs, kSupplyAnalogInputs)},
         "high-voltage supply"},
    };
    return table;
}

// --- row columns ------------------------------------------------------------------------

constexpr int kWriteLevelProcessImage = 6;
constexpr int kWriteLevelCounter = 7;
constexpr int kWriteLevelSetting = 1;
// Applies to all group members and also to the further single values.
constexpr int kWriteLevelCalibration = 2;
// The process-image maximum of the 16-bit values, as the boards' tables write it.
constexpr const char kProcessImageUnsigned16Maximum[] = "65335";

// Rows and slave objects of one device of a family.
class DeviceBuilder {
public:
    // Either target may be null and is then skipped. The family is kept by reference, which holds
    // because the family table lives as long as the program.
    DeviceBuilder(const Family& family, int device, ParameterRowTable* rows, GeneratorSlave* slave)
        : family_(family), device_(device), rows_(rows), slave_(slave) {
        prefix_ = family.prefix;
        if (family.numbered) {
            prefix_ += std::to_string(device) + "_";
        }
        // Module DSPs start at node 10, so device 3 is node 12.
        node_ = static_cast<std::uint8_t>(family.firstNode + device - 1);
    }

    void processImage() {
        const std::size_t count = family_.processCount;
        // Each device takes a block as long as the family's process table: module DSP 2 starts at
        // 1012 + 17 = 1029.
        std::uint16_t index = static_cast<std::uint16_t>(family_.firstProcessIndex + count * (device_ - 1));
        int unsigned16 = 0;
        int integer8 = 0;
        const int a580PerDevice = countOf(UINT16);
        const int a480PerDevice = countOf(SINT8);
        for (std::size_t p = 0; p < count; ++p, ++index) {
            const ProcessRow& row = family_.process[p];
            const bool wide = row.type == UINT16;
            const std::uint16_t object = wide ? kUnsigned16Image : kInteger8Image;
            // Each type has its own counter, because the two kinds go to different objects and may
            // be mixed in the table. MDF_AI_U_B_1 is row 14 of a module DSP but its seventh 16-bit
            // value, so k is 6. For module 2 that gives subindex 7 + 10 + 6 = 23 on A580.
            const int k = wide ? unsigned16++ : integer8++;
            const int subindex = wide ? family_.firstA580 + a580PerDevice * (device_ - 1) + k
                                      : family_.firstA480 + a480PerDevice * (device_ - 1) + k;
            if (rows_ != nullptr) {
                ParameterDefinition& d =
                    ParameterRowTable_add(rows_, index, row.type, prefix_ + row.name, kWriteLevelProcessImage);
                // Mapped on the master's node, not on the device's: the value arrives there by
                // PDO. SDO rows name the device's own node instead.
                d.mapping = ParameterRowTable_mapping(rows_, kSystemCanLine, kSystemCanMasterNode, object,
                                                      static_cast<std::uint8_t>(subindex), row.type);
                d.remoteMode = eRemoteNetworkVariable;
                if (wide)
                    d.maximum = kProcessImageUnsigned16Maximum;
            }
            // Records both ends of the transfer. The slave's subindex is k + 1 without a device
            // offset: MDF_AI_U_B_1 sits on 0x2000 subindex 7 in every module DSP.
            if (slave_ != nullptr) {
                slave_->values.push_back({index, row.type, object, static_cast<std::uint8_t>(subindex),
                                          wide ? kSlaveUnsigned16Values : kSlaveInteger8Values,
                                          static_cast<std::uint8_t>(k + 1)});
            }
        }
    }

    // Adds the device's SDO rows in the order of the family's items. The order fixes the parameter
    // indexes, since add hands them out one after the other.
    void sdo() {
        // The block of module DSP 2 starts at 5467 + 330 = 5797.
        index_ = static_cast<std::uint16_t>(family_.firstSdoIndex + sdoRowsPerDevice(family_) * (device_ - 1));
        for (const SdoItem& item : family_.items) {
            switch (item.kind) {
            case Item::Counters:
                add("OPERATING_HOURS_COUNTER", kHoursCounterObject, item.subindex, UINT32, 0, kWriteLevelCounter);
                for (int c = 1; c <= kOnCounters; ++c) {
                    add("VUVUD_ON_COUNTER_" + std::to_string(c), kOnCountersObject, static_cast<std::uint8_t>(c),
                        UINT32, 0, kWriteLevelCounter);
                }
                break;
            case Item::Setting:
                // Only settings pass an object type of their own. NV_PULSE_FREQUENCY, for example,
                // is a UINT16 parameter on a UINT32 object.
                add(item.name, item.object, item.subindex, item.type, item.objectType, kWriteLevelSetting);
                break;
            case Item::Value:
                add(item.name, item.object, item.subindex, item.type, 0, kWriteLevelCalibration);
                break;
            case Item::AnalogInputs:
                groups(item, kAnalogInputGroup);
                break;
            case Item::AnalogOutputs:
                groups(item, kAnalogOutputGroup);
                break;
            case Item::DigitalChannels:
                groups(item, kDigitalChannelGroup);
                break;
            }
        }
    }

    // Has to give exactly the number of rows that sdo adds for each kind of item, otherwise the
    // blocks of neighbouring devices overlap or leave gaps. The master DSP comes to 7 + 4 + 210 +
    // 20 + 32 = 273, a module DSP to 7 + 285 + 32 + 6 = 330 and a supply to 7 + 60 = 67.
    static int sdoRowsPerDevice(const Family& family) {
        int rows = 0;
        for (const SdoItem& item : family.items) {
            switch (item.kind) {
            case Item::Counters: rows += 1 + kOnCounters; break;
            case Item::Setting:
            case Item::Value: rows += 1; break;
            case Item::AnalogInputs: rows += static_cast<int>(item.channelCount * std::size(kAnalogInputGroup)); break;
            case Item::AnalogOutputs: rows += static_cast<int>(item.channelCount * std::size(kAnalogOutputGroup)); break;
            case Item::DigitalChannels:
                rows += static_cast<int>(item.channelCount * std::size(kDigitalChannelGroup));
                break;
            }
        }
        return rows;
    }

private:
    // The number of a device's process values of one type, which is the distance between two
    // devices on A580 or A480. A module DSP has 10 of UINT16 and 7 of SINT8.
    int countOf(int type) const {
        int n = 0;
        for (std::size_t p = 0; p < family_.processCount; ++p) {
            n += family_.process[p].type == type ? 1 : 0;
        }
        return n;
    }

    // Expands channels times members, all members of a channel before the next one. The first row
    // of module 1 is M_DSP_1_MDF_AI_ST1_DC_1_MIN_VALUE on 0x5200 subindex 1; with the 7 counters
    // ahead of it, its index is 5467 + 7 = 5474.
    template <std::size_t N>
    void groups(const SdoItem& item, const Member (&members)[N]) {
        for (std::size_t c = 0; c < item.channelCount; ++c) {
            for (std::size_t m = 0; m < N; ++m) {
                add(std::string(item.channels[c].name) + members[m].suffix, item.channels[c].object,
                    static_cast<std::uint8_t>(m + 1), members[m].type, 0, kWriteLevelCalibration);
            }
        }
    }

    // One SDO row of the device's node; objectType names the object's type
    // when it is not the parameter's.
    void add(const std::string& name, std::uint16_t object, std::uint8_t subindex, int type, int objectType,
             int writeLevel) {
        // The type used for access on the CAN side; 0 means that the object has the type of the
        // parameter.
        const int onNode = objectType != 0 ? objectType : type;
        if (rows_ != nullptr) {
            ParameterDefinition& d = ParameterRowTable_add(rows_, index_, type, prefix_ + name, writeLevel);
            d.mapping = ParameterRowTable_mapping(rows_, kSystemCanLine, node_, object, subindex, onNode);
            d.remoteMode = eRemoteSdo;
            d.alwaysNotify = 1;
        }
        if (slave_ != nullptr) {
            // Carries the wire type, not the parameter's, so that the simulated object has the
            // size the mapping expects.
            slave_->objects.push_back({object, subindex, onNode, index_});
        }
        // Advances whichever target is filled, so a slave description carries the same index as
        // the row in the parameter table.
        ++index_;
    }

    const Family& family_;
    // Counts from 1.
    int device_;
    ParameterRowTable* rows_;
    GeneratorSlave* slave_;
    std::string prefix_;
    std::uint8_t node_ = 0;
    // The index for the next SDO row. sdo sets it at its start and add moves it on; processImage
    // uses a counter of its own.
    std::uint16_t index_ = 0;
};

}  // namespace

// Appends for the largest generator, whatever is fitted: 12 + 136 + 32 = 180 rows with indexes
// 1000 to 1179 in rising order.
void GeneratorDeviceFamilies_appendProcessImageRows(ParameterRowTable* table) {
    for (const Family& family : families()) {
        for (int device = 1; device <= family.devices; ++device) {
            DeviceBuilder(family, device, table, nullptr).processImage();
        }
    }
}

// Likewise for all devices: 273 + 2640 + 536 = 3449 rows, indexes 5194 to 8642 in rising order.
void GeneratorDeviceFamilies_appendSdoRows(ParameterRowTable* table) {
    for (const Family& family : families()) {
        for (int device = 1; device <= family.devices; ++device) {
            DeviceBuilder(family, device, table, nullptr).sdo();
        }
    }
}

std::vector<GeneratorSlave> GeneratorDeviceFamilies_slaves(int modules) {
    std::vector<GeneratorSlave> slaves;
    // Any other count gives an empty list, which callers take as the sign of an invalid number of
    // modules.
    if (modules < 1 || modules > kGeneratorMaxModules) {
        return slaves;
    }
    for (const Family& family : families()) {
        // The master DSP is there once in any generator; the other two families have one device
        // per module. One module gives 3 slaves, eight give 17.
        const int devices = family.devices == 1 ? 1 : modules;
        for (int device = 1; device <= devices; ++device) {
            GeneratorSlave slave;
            slave.nodeId = static_cast<std::uint8_t>(family.firstNode + device - 1);
            slave.family = family.description;
            DeviceBuilder builder(family, device, nullptr, &slave);
            builder.processImage();
            // Fills the object list next to the values. Indexes and subindexes depend on the
            // device number alone, so node 11 is described alike for two modules and for eight.
            builder.sdo();
            slaves.push_back(std::move(slave));
        }
    }
    return slaves;
}
